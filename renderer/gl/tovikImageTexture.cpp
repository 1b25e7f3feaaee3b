/*
 * Makes GL textures from pictures by two routes. BMP resources go through tovikBmpImage, either
 * straight to a texture or first into m_pixels, from which imageLoadedToTextureOGL() makes the
 * texture later; other image files go through QImage. Both routes store the new name in
 * m_textureId, the one deleteTexture() works on.
 */
#include "tovikImageTexture.h"

#include "tovikBmpImage.h"

#include <QGLWidget>
#include <QImage>
#include <QString>

#include <iostream>

namespace {
// The messages of this loader carry no class name.
const char* const kMessagePrefix = "";
}

tovikImageTexture::tovikImageTexture() = default;

bool tovikImageTexture::loadResourceFile(const char* name, std::vector<unsigned char>& bytes)
{
    return tovikBmpImage::loadResourceFile(name, kMessagePrefix, bytes);
}

GLuint tovikImageTexture::loadBMPImage(const char* resourceName)
{
    tovikBmpImage image;
    // A failed load leaves m_textureId at its earlier value.
    if (!image.load(resourceName, kMessagePrefix))
        return 0;
    m_textureId = tovikBmpImage::createTexture(image.width(), image.height(), image.pixels().data());
    return m_textureId;
}

const unsigned char* tovikImageTexture::loadBMPImageToMemory(const char* resourceName)
{
    tovikBmpImage image;
    if (!image.load(resourceName, kMessagePrefix))
        return nullptr;
    m_width = image.width();
    m_height = image.height();
    // Takes the pixels over without copying; the ones held before end with the local image. The
    // returned pointer stays valid until the next successful load or the end of this object.
    m_pixels.swap(image.pixels());
    return m_pixels.data();
}

GLuint tovikImageTexture::imageLoadedToTextureOGL()
{
    if (m_pixels.empty()) {
        std::cerr << "imageLoadedToTextureOGL -> Not loaded BMP file or is NULL!" << std::endl;
        return 0;
    }
    m_textureId = tovikBmpImage::createTexture(m_width, m_height, m_pixels.data());
    return m_textureId;
}

GLuint tovikImageTexture::loadImage(const char* fileName)
{
    const QImage picture(QString::fromUtf8(fileName));
    // Four bytes red, green, blue, alpha per pixel, rows from the bottom up.
    const QImage converted = QGLWidget::convertToGLFormat(picture);
    glGenTextures(1, &m_textureId);
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    // The source has four bytes per pixel, but the GL_RGB store drops the alpha.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, converted.width(), converted.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 converted.isNull() ? nullptr : converted.constBits());
    tovikBmpImage::setTextureSampling();
    return m_textureId;
}

void tovikImageTexture::deleteTexture()
{
    if (m_textureId != 0)
        glDeleteTextures(1, &m_textureId);
}
