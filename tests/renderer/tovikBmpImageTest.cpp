// BMP decoding of the program's pictures, and the glyph atlas committed in
// the resources.
#include "tovikBmpImage.h"
#include "tovikBmpTestFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {
// Overwrites four bytes from offset at with v, lowest byte first, the byte order of BMP header
// fields. The buffer must already reach at + 4, since nothing is appended or checked.
void put32(std::vector<unsigned char>& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::vector<unsigned char> makeBmp(int w, int h)
{
    return makeTestBmp(w, h);
}
}

TEST(BmpImage, DecodesRowsTopFirst)
{
    const std::vector<unsigned char> file = makeBmp(3, 2);
    tovikBmpImage image;
    ASSERT_TRUE(image.decode(file.data(), file.size()));
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.height(), 2);
    ASSERT_EQ(image.pixels().size(), 18u);
    // The picture's top row is the file's last.
    EXPECT_EQ(image.pixels()[0], 0);
    // Byte 1 of a pixel tells the rows apart here: the top row holds 1 and the row below it 0.
    // Decoded rows follow each other without padding, so the second row of this 3-pixel-wide
    // picture starts at byte 3 * 3 = 9.
    EXPECT_EQ(image.pixels()[1], 1);
    EXPECT_EQ(image.pixels()[3 * 3 + 1], 0);
    EXPECT_EQ(image.pixels()[2 * 3 + 0], 2);
    EXPECT_EQ(image.pixels()[2 * 3 + 2], 7);
}

TEST(BmpImage, ImageSizeZeroMeansWidthTimesHeightTimesThree)
{
    std::vector<unsigned char> file = makeBmp(4, 4);
    // Offset 34 is the header's image size, which BMP allows to be zero for uncompressed data. The
    // decoder then has to work it out: 4 * 4 * 3 = 48 bytes.
    put32(file, 34, 0);
    tovikBmpImage image;
    ASSERT_TRUE(image.decode(file.data(), file.size()));
    EXPECT_EQ(image.pixels().size(), 48u);
}

TEST(BmpImage, RefusesFilesThatAreNotUncompressed24Bit)
{
    // One way to damage a valid file. The captureless lambdas below convert to the plain function
    // pointer.
    struct Case {
        const char* what;
        void (*spoil)(std::vector<unsigned char>&);
    };
    // Each case spoils one thing in a fresh 4 x 4 file with 48 bytes of pixels, so a refusal can
    // be traced to that change. The offsets are BMP header fields: 18 width, 22 height, 28 bits
    // per pixel, 30 compression, 34 image size. Height 5, for example, asks for 60 bytes where 48
    // are present.
    const Case cases[] = {
        {"wrong magic", [](std::vector<unsigned char>& b) { b[1] = 'A'; }},
        {"32 bits per pixel", [](std::vector<unsigned char>& b) { b[28] = 32; }},
        {"compressed", [](std::vector<unsigned char>& b) { put32(b, 30, 1); }},
        {"zero width", [](std::vector<unsigned char>& b) { put32(b, 18, 0); }},
        {"top-down rows", [](std::vector<unsigned char>& b) { put32(b, 22, static_cast<std::uint32_t>(-4)); }},
        {"header larger than the file", [](std::vector<unsigned char>& b) { put32(b, 22, 5); }},
        {"huge width", [](std::vector<unsigned char>& b) { put32(b, 18, 0x7fffffff); }},
        {"image size below the pixels", [](std::vector<unsigned char>& b) { put32(b, 34, 10); }},
        {"image size beyond the file", [](std::vector<unsigned char>& b) { put32(b, 34, 100000); }},
        {"truncated pixels", [](std::vector<unsigned char>& b) { b.resize(b.size() - 1); }},
        {"header only", [](std::vector<unsigned char>& b) { b.resize(54); }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> file = makeBmp(4, 4);
        c.spoil(file);
        tovikBmpImage image;
        EXPECT_FALSE(image.decode(file.data(), file.size())) << c.what;
        // A refused file must leave the image empty, not with a width or pixels taken from the bad
        // header.
        EXPECT_EQ(image.width(), 0) << c.what;
        EXPECT_TRUE(image.pixels().empty()) << c.what;
    }
}

// The second argument of load is put in front of the message, so the log names the class that
// asked for the picture. Stderr is captured anew for each load, which keeps every comparison to
// one message.
TEST(BmpImage, LoadReportsMissingAndShortResources)
{
    tovikBmpImage image;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.load(":/no_such_picture", "tovikTextRenderer::"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tovikTextRenderer::loadResourceFile -> Unable to open file: ':/no_such_picture'!\n");

    std::vector<unsigned char> file = makeBmp(2, 2);
    std::string path = writeTestFile("short.bmp", std::vector<unsigned char>(file.begin(), file.begin() + 54));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.load(path.c_str(), "QTextLabel::"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QTextLabel::loadResourceFile -> Not a correct BMP file!\n");

    // This file has its full length but a wrong pixel depth, so the message names loadBMPImage,
    // where the file cut to 54 bytes was reported under loadResourceFile.
    file[28] = 32;
    path = writeTestFile("32bit.bmp", file);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.load(path.c_str(), ""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loadBMPImage -> Not a correct BMP file!\n");
}

// The committed atlas: the exact file layout, grey levels, one glyph per
// cell of the 16 x 6 grid in the bottom 200 rows, nothing crossing a cell
// border.
TEST(GlyphAtlas, FollowsTheLayout)
{
    std::vector<unsigned char> bytes;
    ASSERT_EQ(tovikBmpImage::readResource(":/text_bmp", bytes), tovikBmpImage::ReadStatus::Ok);
    // 54 header bytes plus 256 * 256 * 3 = 196608 pixel bytes.
    ASSERT_EQ(bytes.size(), 196662u);
    auto u32 = [&](size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    EXPECT_EQ(u32(2), 196662u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(34), 196608u);
    EXPECT_EQ(u32(38), 3780u);
    EXPECT_EQ(u32(42), 3780u);
    EXPECT_EQ(u32(46), 0u);

    tovikBmpImage atlas;
    ASSERT_TRUE(atlas.decode(bytes.data(), bytes.size()));
    ASSERT_EQ(atlas.width(), 256);
    ASSERT_EQ(atlas.height(), 256);
    const std::vector<unsigned char>& p = atlas.pixels();
    // Reads only the first channel, which stands for the whole pixel because the loop below
    // requires all three to be equal.
    auto grey = [&](int x, int yFromTop) { return p[(static_cast<size_t>(yFromTop) * 256 + x) * 3]; };
    for (size_t i = 0; i < p.size(); i += 3)
        ASSERT_TRUE(p[i] == p[i + 1] && p[i] == p[i + 2]) << "colour at byte " << i;

    // A cell is 33.33 rows high, so its borders fall inside pixel rows. Rounding top up and bottom
    // down keeps only rows wholly inside the cell: code 49 is in grid row 1, column 1, and covers
    // rows 190 to 221 and columns 16 to 31. Row 222 straddles the border to the grid row below and
    // is counted for neither.
    const double cellHeight = 200.0 / 6.0;
    for (int code = 32; code < 128; ++code) {
        const int rowFromBottom = (code - 32) / 16, column = code % 16;
        const int top = static_cast<int>(std::ceil(256 - (rowFromBottom + 1) * cellHeight));
        const int bottom = static_cast<int>(std::floor(256 - rowFromBottom * cellHeight)) - 1;
        int ink = 0, border = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = column * 16; x < column * 16 + 16; ++x) {
                // The outermost pixels of a cell are counted apart from its interior: any lit one
                // there fails the test, while the interior must show that a glyph exists.
                const bool edge = y == top || y == bottom || x == column * 16 || x == column * 16 + 15;
                (edge ? border : ink) += grey(x, y) > 0;
            }
        EXPECT_EQ(border, 0) << "code " << code;
        // The space must stay blank; every other code, 127 included, needs more than 8 lit
        // interior pixels, so a missing glyph is noticed.
        if (code == 32)
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 8) << "code " << code;
    }
    // Glyphs stop at the grid; the caption stays clear of the topmost row,
    // which the bottom grid row's filtering reaches by wrapping.
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(grey(x, 0), 0);
}
