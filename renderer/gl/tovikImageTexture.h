#ifndef TOVIKIMAGETEXTURE_H
#define TOVIKIMAGETEXTURE_H

// One picture as a GL 2D texture for the overlay primitives: an
// uncompressed 24-bit BMP from the compiled-in resources, or any image file
// Qt reads.
//
// Every texture made here is GL_TEXTURE_2D, level 0, internal format
// GL_RGB, wrap GL_REPEAT, filters GL_LINEAR, and stays bound to the active
// unit. The object holds at most one texture name at a time: a second load
// makes a new texture and overwrites the name without deleting the first;
// the owner calls deleteTexture first. Needs the shared context current for
// every call that makes or deletes a texture.

#include <GL/glew.h>

#include <vector>

class tovikImageTexture {
public:
    tovikImageTexture();

    // BMP resource to texture; 0 with the loader's messages when the
    // resource is missing or not an uncompressed 24-bit BMP.
    GLuint loadBMPImage(const char* resourceName);
    // Image file (any format Qt reads, name in UTF-8) to texture; an
    // unreadable file gives a texture of 0 x 0 pixels, without a message.
    GLuint loadImage(const char* fileName);
    // The whole resource, with this class's messages.
    static bool loadResourceFile(const char* name, std::vector<unsigned char>& bytes);
    // BMP resource to pixels, width and height, without a texture; returns
    // the pixels, or none (leaving the record as it was).
    const unsigned char* loadBMPImageToMemory(const char* resourceName);
    // Texture from the pixels held; 0 with a message when none are held.
    GLuint imageLoadedToTextureOGL();
    // Deletes the texture made last, when there is one; the id keeps its
    // value.
    void deleteTexture();

    // Blue, green, red per pixel, top row first, no padding.
    const std::vector<unsigned char>& pixels() const { return m_pixels; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    GLuint textureId() const { return m_textureId; }

private:
    std::vector<unsigned char> m_pixels;
    int m_width = 0;
    int m_height = 0;
    GLuint m_textureId = 0;
};

#endif
