// Overlay pictures as textures: BMP resources with their rows reversed,
// image files through Qt, and the refusals.
#include "tovikBmpTestFile.h"
#include "tovikGlTestContext.h"
#include "tovikImageTexture.h"

#include <QImage>

#include <vector>

namespace {
// Level 0 of a 2D texture as RGBA bytes, texture row 0 first.
std::vector<unsigned char> readTexture(GLuint texture, int w, int h)
{
    // The caller must pass the level's real size: glGetTexImage writes the whole level and knows
    // nothing of the vector's length.
    std::vector<unsigned char> texels(static_cast<size_t>(w) * h * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With alignment 1 no row is padded, so texel (x, row) starts at byte (row x w + x) x 4 for
    // any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // For a texture without alpha GL fills in 1.0, which arrives here as 255.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// Like readTexture, this leaves the 2D binding at 0. The result stays 0 if GL refuses the query.
GLint internalFormatOf(GLuint texture)
{
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    return format;
}
}

using ImageTexture = tovikGlTest;

// Width 5: rows of 15 bytes, not a multiple of 4, which the loader must
// not read past.
TEST_F(ImageTexture, BmpRowsArriveTopRowFirst)
{
    // The file holds 3 x 15 = 45 pixel bytes after the header; a reader that took rows padded to
    // 16 bytes would want 48 and run past the end.
    const std::string path = writeTestFile("overlay.bmp", makeTestBmp(5, 3));
    tovikImageTexture image;
    const GLuint texture = image.loadBMPImage(path.c_str());
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(image.textureId(), texture);
    // Asked before readTexture, which clears the binding: loadBMPImage returns with the new
    // texture still bound.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    const std::vector<unsigned char> t = readTexture(texture, 5, 3);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x) {
            // The file stores blue, green, red, while GL returns red first, so the constant 7 must
            // show up at index 0 and x at index 2.
            const unsigned char* texel = &t[(row * 5 + x) * 4];
            EXPECT_EQ(texel[0], 7);
            // Green holds the file row, counted from the bottom. Texture row 0 must show 2, the
            // top of the picture, and texture row 2 must show 0.
            EXPECT_EQ(texel[1], 2 - row) << "texture row " << row << " is picture row " << 2 - row;
            EXPECT_EQ(texel[2], x);
            EXPECT_EQ(texel[3], 255);
        }
    image.deleteTexture();
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}

// Loading in two steps: loadBMPImageToMemory reads the file and keeps the pixels,
// imageLoadedToTextureOGL turns them into a texture. Called with no pixels held, the second step
// returns 0 and complains on stderr.
TEST_F(ImageTexture, PixelsHeldInMemoryBecomeATextureLater)
{
    tovikImageTexture image;
    testing::internal::CaptureStderr();
    EXPECT_EQ(image.imageLoadedToTextureOGL(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "imageLoadedToTextureOGL -> Not loaded BMP file or is NULL!\n");
    image.deleteTexture(); // never made one: nothing happens

    std::vector<unsigned char> file = makeTestBmp(4, 2);
    file[34] = file[35] = file[36] = file[37] = 0; // image size 0: width x height x 3
    const std::string path = writeTestFile("memory.bmp", file);
    ASSERT_NE(image.loadBMPImageToMemory(path.c_str()), nullptr);
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 2);
    // 4 x 2 x 3 = 24, worked out from the dimensions since the header's size field was zeroed.
    EXPECT_EQ(image.pixels().size(), 24u);
    const GLuint texture = image.imageLoadedToTextureOGL();
    ASSERT_NE(texture, 0u);
    // Byte 1 is the first texel's green, the file row number; 1 is the upper of the two rows.
    EXPECT_EQ(readTexture(texture, 4, 2)[1], 1); // top row first
    image.deleteTexture();

    // A refused file leaves the pixels held.
    file[28] = 32;
    testing::internal::CaptureStderr();
    EXPECT_EQ(image.loadBMPImageToMemory(writeTestFile("memory32.bmp", file).c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loadBMPImage -> Not a correct BMP file!\n");
    // Still the 24 bytes of the first file: the header has to be checked before the held pixels
    // are replaced.
    EXPECT_EQ(image.pixels().size(), 24u);
}

// Two separate refusals, a file that cannot be opened and one whose header does not fit. Each has
// its own message, returns 0 and leaves textureId() at 0.
TEST_F(ImageTexture, RefusedBmpsMakeNoTexture)
{
    tovikImageTexture image;
    testing::internal::CaptureStderr();
    EXPECT_EQ(image.loadBMPImage(":/no_such_picture"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "loadResourceFile -> Unable to open file: ':/no_such_picture'!\n");
    std::vector<unsigned char> file = makeTestBmp(2, 2);
    // Offset 28 is the BMP header's bits per pixel. All else in the file stays correct, so the
    // refusal comes from this field alone.
    file[28] = 32;
    testing::internal::CaptureStderr();
    EXPECT_EQ(image.loadBMPImage(writeTestFile("refused32.bmp", file).c_str()), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loadBMPImage -> Not a correct BMP file!\n");
    EXPECT_EQ(image.textureId(), 0u);
}

// loadImage puts the picture's bottom row at texture row 0, the opposite of the BMP loader, so
// texture coordinates that suit one loader show the other's pictures upside down.
TEST_F(ImageTexture, ImageFilesComeBottomRowFirstWithoutAlpha)
{
    QImage picture(3, 2, QImage::Format_ARGB32);
    // Alpha 40 is there to be ignored: scaled by it, red 10 would drop to about 2, yet the texture
    // must still hold 10.
    picture.fill(QColor(10, 20, 30, 40));
    picture.setPixelColor(0, 0, QColor(200, 100, 50, 255)); // top-left
    const std::string path = std::string(TOVIK_TEST_OUTPUT_DIR) + "/overlay image.png";
    ASSERT_TRUE(picture.save(QString::fromUtf8(path.c_str())));

    tovikImageTexture image;
    const GLuint texture = image.loadImage(path.c_str());
    ASSERT_NE(texture, 0u);
    // The texture has no alpha channel, which is why 255 is read back below and not 40.
    EXPECT_EQ(internalFormatOf(texture), GL_RGB);
    const std::vector<unsigned char> t = readTexture(texture, 3, 2);
    // Texture row 0 is the picture's bottom row.
    EXPECT_EQ(t[0], 10);
    EXPECT_EQ(t[3], 255);
    // Skips the first row of 3 texels, 12 bytes, to reach texture row 1, the picture's top row.
    const unsigned char* topLeft = &t[3 * 4];
    EXPECT_EQ(topLeft[0], 200);
    EXPECT_EQ(topLeft[1], 100);
    EXPECT_EQ(topLeft[2], 50);
    image.deleteTexture();

    // An unreadable file: an empty texture, no message.
    testing::internal::CaptureStderr();
    // Unlike loadBMPImage, this path gives no message on a missing file; what tells the failure is
    // a level 0 without size.
    const GLuint empty = image.loadImage("/no/such/picture.png");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Starts at -1, so the 0 expected below must have come from GL.
    GLint width = -1;
    glBindTexture(GL_TEXTURE_2D, empty);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 0);
    image.deleteTexture();
}
