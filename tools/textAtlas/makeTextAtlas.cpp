// Draws the glyph atlas of the screen texts into a 256 x 256 24-bit BMP.
//
// Layout read by the text shaders: 16 columns of 16 pixels and 6 rows of
// 200/6 pixels filling the bottom 200 pixel rows; counted from the bottom
// of the picture the rows hold codes 32-47, 48-63, ..., 112-127, columns
// left to right by code mod 16; code 127 is a filled circle. White
// anti-aliased glyphs on black, grey levels only (red = green = blue =
// coverage). The top 56 rows hold a caption with the cell sizes.
//
// Usage: makeTextAtlas <font.ttf> <output.bmp>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
const int kSize = 256;
const int kColumns = 16;
const int kRows = 6;
const double kCellWidth = 16.0;
const double kCellHeight = 200.0 / 6.0;

void put16(std::vector<unsigned char>& b, std::size_t at, std::uint16_t v)
{
    b[at] = v & 0xff;
    b[at + 1] = v >> 8;
}

void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xff;
}

bool writeBmp(const QImage& image, const char* path)
{
    const std::uint32_t pixelBytes = kSize * kSize * 3;
    std::vector<unsigned char> b(54 + pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, kSize);
    put32(b, 22, kSize);
    put16(b, 26, 1);
    put16(b, 28, 24);
    put32(b, 30, 0);
    put32(b, 34, pixelBytes);
    put32(b, 38, 3780);
    put32(b, 42, 3780);
    // Rows bottom-up, blue green red, 768 bytes a row (no padding needed).
    for (int fileRow = 0; fileRow < kSize; ++fileRow) {
        const int y = kSize - 1 - fileRow;
        for (int x = 0; x < kSize; ++x) {
            const unsigned char grey = static_cast<unsigned char>(qRed(image.pixel(x, y)));
            unsigned char* p = &b[54 + (fileRow * kSize + x) * 3];
            p[0] = p[1] = p[2] = grey;
        }
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), file) == b.size();
    return std::fclose(file) == 0 && ok;
}
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <font.ttf> <output.bmp>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int fontId = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
    if (fontId < 0) {
        std::fprintf(stderr, "cannot load font %s\n", argv[1]);
        return 1;
    }
    QFont font(QFontDatabase::applicationFontFamilies(fontId).value(0));
    font.setPixelSize(24);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);

    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::white);
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    for (int code = 32; code < 128; ++code) {
        const int glyph = code - 32;
        const int rowFromBottom = glyph / kColumns;
        const int column = glyph % kColumns;
        const double left = column * kCellWidth;
        const double top = kSize - (rowFromBottom + 1) * kCellHeight;
        // One pixel of black on every side keeps linear filtering from
        // pulling a neighbour's ink into a glyph.
        const QRectF inner(left + 1.0, std::ceil(top) + 1.0, kCellWidth - 2.0,
                           std::floor(top + kCellHeight) - std::ceil(top) - 2.0);
        painter.setClipRect(inner);
        if (code == 127) {
            const double r = 6.0;
            painter.drawEllipse(inner.center(), r, r);
            continue;
        }
        const QString text{QChar(code)};
        const double advance = metrics.horizontalAdvance(text);
        const double baseline = inner.top() + (inner.height() - metrics.height()) / 2.0 + metrics.ascent();
        painter.drawText(QPointF(left + (kCellWidth - advance) / 2.0, baseline), text);
    }

    painter.setClipping(false);
    QFont captionFont(font);
    captionFont.setPixelSize(14);
    painter.setFont(captionFont);
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(QRectF(0, 8, kSize, 40), Qt::AlignCenter, "cell 16 x 33.33 px, 16 x 6");
    painter.end();

    if (!writeBmp(image, argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
