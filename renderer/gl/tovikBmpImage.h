#ifndef TOVIKBMPIMAGE_H
#define TOVIKBMPIMAGE_H

// Uncompressed 24-bit Windows BMP images, as the program's compiled-in
// pictures (the glyph atlas, overlay textures) are stored.
//
// The pixel rows are taken from byte 54 of the file without row padding:
// the program's own pictures are written that way. A file whose header
// does not fit its size is refused, so that nothing is read beyond the
// file or written beyond the pixel buffer.

#include <GL/glew.h>

#include <cstddef>
#include <vector>

class tovikBmpImage {
public:
    enum class ReadStatus { Ok, NotOpened, TooSmall };

    // Reads the whole Qt resource (or file) named into bytes. TooSmall for 54
    // bytes or less (no room for the two headers).
    static ReadStatus readResource(const char* name, std::vector<unsigned char>& bytes);

    // readResource with its messages on standard error, each starting with
    // prefix ("tovikTextRenderer::", for instance): "loadResourceFile ->
    // Unable to open file: '<name>'!" and "loadResourceFile -> Not a correct
    // BMP file!".
    static bool loadResourceFile(const char* name, const char* prefix, std::vector<unsigned char>& bytes);
    // loadResourceFile and decode; a file that does not decode prints
    // "<prefix>loadBMPImage -> Not a correct BMP file!".
    bool load(const char* name, const char* prefix);

    // Decodes a BMP held in bytes: it must start with "BM", have 24 bits per
    // pixel and compression 0, a positive width and height (rows stored
    // bottom-up), an image-size field of 0 or at least width x height x 3,
    // and hold 54 + width x height x 3 bytes. False otherwise, and the image
    // is left unchanged.
    bool decode(const unsigned char* bytes, std::size_t size);

    // Makes a GL_TEXTURE_2D (level 0, GL_RGB, wrap GL_REPEAT, filters
    // GL_LINEAR) from blue-green-red rows, top row first, and leaves it bound
    // to the active unit. Needs a current context.
    static GLuint createTexture(int width, int height, const unsigned char* bgrRows);
    // Wrap and filters of those textures, for the texture bound to
    // GL_TEXTURE_2D.
    static void setTextureSampling();

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Blue, green, red per pixel, top row of the picture first, no padding;
    // image-size bytes long (width x height x 3 when the field is 0).
    const std::vector<unsigned char>& pixels() const { return m_pixels; }
    std::vector<unsigned char>& pixels() { return m_pixels; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<unsigned char> m_pixels;
};

#endif
