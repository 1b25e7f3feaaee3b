#ifndef TOVIKBMPTESTFILE_H
#define TOVIKBMPTESTFILE_H

// Small 24-bit BMP files for the loader tests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A w x h BMP, rows unpadded from byte 54, bottom row first; pixel (x, row
// counted from the bottom) = blue x, green row, red 7.
inline std::vector<unsigned char> makeTestBmp(int w, int h)
{
    auto put32 = [](std::vector<unsigned char>& b, size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::vector<unsigned char> b(54 + static_cast<size_t>(w) * h * 3, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(w));
    put32(b, 22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    put32(b, 34, static_cast<std::uint32_t>(w * h * 3));
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &b[54 + (static_cast<size_t>(row) * w + x) * 3];
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(row);
            p[2] = 7;
        }
    return b;
}

// Writes bytes to a file under the test output folder; returns its path.
inline std::string writeTestFile(const char* name, const std::vector<unsigned char>& bytes)
{
    const std::string path = std::string(TOVIK_TEST_OUTPUT_DIR) + "/" + name;
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    return path;
}

#endif
