/*
 * Turns a BMP resource into top-down pixel rows and uploads such rows as a texture. load chains
 * the steps: readResource fetches the bytes, loadResourceFile reports a failed read, and decode
 * checks the header before it touches the image. createTexture is independent of the decoded
 * object, so a caller can pass it rows from elsewhere.
 */
#include "tovikBmpImage.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstring>
#include <iostream>

namespace {
const std::size_t kPixelOffset = 54;

std::uint32_t readU32(const unsigned char* p)
{
    // Assembles the value byte by byte, lowest first, so the result depends neither on the
    // machine's byte order nor on p being aligned.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
}

tovikBmpImage::ReadStatus tovikBmpImage::readResource(const char* name, std::vector<unsigned char>& bytes)
{
    QFile file(QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        return ReadStatus::NotOpened;
    if (file.size() <= static_cast<qint64>(kPixelOffset))
        return ReadStatus::TooSmall;
    const QByteArray all = file.readAll();
    bytes.assign(all.constData(), all.constData() + all.size());
    // The read can return less than size() announced, so the length that arrived is tested too. By
    // now bytes has lost its former content, even when the answer is TooSmall.
    if (bytes.size() <= kPixelOffset)
        return ReadStatus::TooSmall;
    return ReadStatus::Ok;
}

bool tovikBmpImage::loadResourceFile(const char* name, const char* prefix, std::vector<unsigned char>& bytes)
{
    switch (readResource(name, bytes)) {
    case ReadStatus::NotOpened:
        std::cerr << prefix << "loadResourceFile -> Unable to open file: '" << name << "'!" << std::endl;
        return false;
    case ReadStatus::TooSmall:
        std::cerr << prefix << "loadResourceFile -> Not a correct BMP file!" << std::endl;
        return false;
    case ReadStatus::Ok:
        break;
    }
    return true;
}

bool tovikBmpImage::load(const char* name, const char* prefix)
{
    std::vector<unsigned char> bytes;
    if (!loadResourceFile(name, prefix, bytes))
        return false;
    if (!decode(bytes.data(), bytes.size())) {
        std::cerr << prefix << "loadBMPImage -> Not a correct BMP file!" << std::endl;
        return false;
    }
    return true;
}

bool tovikBmpImage::decode(const unsigned char* bytes, std::size_t size)
{
    if (bytes == nullptr || size <= kPixelOffset)
        return false;
    // Offset 28 read as 32 bits covers the bit count and the low half of the
    // compression field.
    if (bytes[0] != 'B' || bytes[1] != 'M' || readU32(bytes + 28) != 24 || readU32(bytes + 30) != 0)
        return false;
    const std::int32_t width = static_cast<std::int32_t>(readU32(bytes + 18));
    const std::int32_t height = static_cast<std::int32_t>(readU32(bytes + 22));
    // Top-down files (negative height) and empty pictures are not ours.
    if (width <= 0 || height <= 0)
        return false;
    // Computed in 64 bits: two positive 32-bit sides give at most 3 x 2^62 bytes, which cannot
    // wrap.
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 3u;
    const std::uint64_t pixelBytes = rowBytes * static_cast<std::uint64_t>(height);
    std::uint64_t imageSize = readU32(bytes + 34);
    if (imageSize == 0)
        imageSize = pixelBytes;
    // The first test keeps the row copies inside m_pixels, the second keeps them inside the file,
    // and the third bounds the allocation by the file size. A 2 x 2 picture has 12 pixel bytes and
    // so needs a file of at least 66.
    if (imageSize < pixelBytes || kPixelOffset + pixelBytes > size || imageSize > size)
        return false;

    m_pixels.assign(static_cast<std::size_t>(imageSize), 0);
    // Reverses the row order: with a height of 3, row 0 is copied from stored row 2. Bytes beyond
    // the last row, when the image-size field is larger, stay 0.
    for (std::int32_t row = 0; row < height; ++row)
        std::memcpy(m_pixels.data() + static_cast<std::size_t>(row) * rowBytes,
                    bytes + kPixelOffset + static_cast<std::size_t>(height - 1 - row) * rowBytes,
                    static_cast<std::size_t>(rowBytes));
    m_width = width;
    m_height = height;
    return true;
}

GLuint tovikBmpImage::createTexture(int width, int height, const unsigned char* bgrRows)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are packed without padding.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // With an alignment of 4, GL would step 12 bytes for a 9-byte row (width 3), skewing the
    // picture and reading past its end. The setting belongs to the context, so the former value is
    // put back afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, bgrRows);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    setTextureSampling();
    return texture;
}

void tovikBmpImage::setTextureSampling()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}
