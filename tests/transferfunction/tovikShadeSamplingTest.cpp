#include "tovikShadeSampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Pixel (x, y) = (red x, green y): sampling results name the pixel read.
QImage coordinateImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x, y, 0, 255));
    return image;
}

QPoint pixelOf(QRgb c)
{
    return QPoint(qRed(c), qGreen(c));
}

} // namespace

TEST(ShadeSampling, InterpolatesOverTheEnclosingSegment)
{
    const QImage image = coordinateImage(100, 40);
    QPolygonF points;
    points << QPointF(10, 0) << QPointF(50, 40) << QPointF(50, 10) << QPointF(90, 10);

    struct Case {
        int x;
        QPoint pixel;
    };
    const Case cases[] = {
        {10, {10, 0}},  {30, {30, 20}}, // halfway down the first segment
        {50, {50, 39}}, // the step takes its first point; the bottom edge reads the last row
        {70, {70, 10}}, {90, {90, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelOf(tovikSampleShade(image, points, c.x)), c.pixel) << "x " << c.x;

    // Outside the curve: nothing.
    EXPECT_EQ(tovikSampleShade(image, points, 9), 0u);
    EXPECT_EQ(tovikSampleShade(image, points, 91), 0u);
}

TEST(ShadeSampling, RoundsHalvesUpAndKeepsInsideTheImage)
{
    const QImage image = coordinateImage(20, 10);
    QPolygonF points;
    points << QPointF(0, 0) << QPointF(4, 2) << QPointF(20, 10);
    EXPECT_EQ(pixelOf(tovikSampleShade(image, points, 1)), QPoint(1, 1)); // y 0.5 -> 1
    EXPECT_EQ(pixelOf(tovikSampleShade(image, points, 20)), QPoint(19, 9)); // right and bottom edges

    QPolygonF single;
    single << QPointF(5, 5);
    EXPECT_EQ(tovikSampleShade(image, single, 5), 0u);
    EXPECT_EQ(tovikSampleShade(QImage(), points, 1), 0u);
}

TEST(ShadeSampling, ShadesRunFromFullAtTheTopToZeroAt95Percent)
{
    const QSize size(50, 40);
    const QLinearGradient none(0, 0, 0, 0);
    const int channelByte[3] = {16, 8, 0};
    for (int type = 0; type < 3; ++type) {
        const QImage shade = tovikBuildShadeImage(type, size, none);
        ASSERT_EQ(shade.size(), size);
        auto value = [&](int y) { return int((shade.pixel(25, y) >> channelByte[type]) & 0xFF); };
        EXPECT_GE(value(0), 250) << type;
        for (int y = 1; y < 40; ++y)
            EXPECT_LE(value(y), value(y - 1)) << type << " row " << y;
        EXPECT_EQ(value(39), 0) << type;
        // Only its own colour.
        const QRgb top = shade.pixel(25, 0);
        EXPECT_EQ(qRed(top) + qGreen(top) + qBlue(top), value(0)) << type;
    }
    QLinearGradient colours(0, 0, 50, 0);
    colours.setColorAt(0, Qt::red);
    colours.setColorAt(1, Qt::blue);
    const QImage alpha = tovikBuildShadeImage(3, size, colours);
    EXPECT_GE(qAlpha(alpha.pixel(10, 0)), 250);
    EXPECT_EQ(qAlpha(alpha.pixel(10, 39)), 0);
    for (int y = 1; y < 40; ++y)
        EXPECT_LE(qAlpha(alpha.pixel(10, y)), qAlpha(alpha.pixel(10, y - 1)));
}

// Entry i samples every curve at x = width * i / 4096 and turns its height
// y (pixels from the top of a strip h high) into round(255 (1 - y / 0.95 h)),
// 0 from 95 % of the height down: worked out, not read from a shade image.
TEST(ShadeSampling, TransferTableWorksEachCurveOutAtItsOwnResolution)
{
    std::array<tovikShadeChannel, 4> channels;
    for (auto& c : channels)
        c.size = QSizeF(200, 40);
    channels[0].points << QPointF(0, 0) << QPointF(200, 40); // y = 40 i / 4096
    channels[1].points << QPointF(0, 10) << QPointF(200, 10); // flat at y 10
    channels[3].points << QPointF(0, 30) << QPointF(100, 30); // y 30 over the left half
    // channels[2] has no points: blue 0 everywhere.

    const auto level = [](double y) { return int(std::floor(255.0 * std::max(0.0, 1.0 - y / 38.0) + 0.5)); };
    const auto table = tovikSampleTransferTable(channels, 200);
    struct Entry {
        int i, r, g, b, a;
    };
    const Entry expected[] = {
        {0, 255, level(10), 0, level(30)}, // the top row is full, not the shade's 251
        {1024, level(10), level(10), 0, level(30)},
        {2048, level(20), level(10), 0, level(30)}, // x 100: the alpha curve's last point
        {2070, level(40.0 * 2070 / 4096), level(10), 0, 0}, // right of the alpha curve
        {3891, 0, level(10), 0, 0}, // y 37.998: just above 95 % of the height, rounds to 0
        {4095, 0, level(10), 0, 0}, // below 95 % of the height: 0
    };
    for (const Entry& e : expected) {
        const unsigned char* entry = table.get() + 4 * e.i;
        EXPECT_EQ(entry[0], e.r) << e.i;
        EXPECT_EQ(entry[1], e.g) << e.i;
        EXPECT_EQ(entry[2], e.b) << e.i;
        EXPECT_EQ(entry[3], e.a) << e.i;
        EXPECT_EQ(QColor::fromRgba(tovikSampleTransferColor(channels, 200, e.i)), QColor(e.r, e.g, e.b, e.a)) << e.i;
    }

    // A step takes the curve's first point; left of the curve nothing.
    QPolygonF step;
    step << QPointF(10, 40) << QPointF(50, 40) << QPointF(50, 0) << QPointF(90, 0);
    EXPECT_EQ(tovikCurveLevel(step, 40, 50), 0);
    EXPECT_EQ(tovikCurveLevel(step, 40, 50.5), 255);
    EXPECT_EQ(tovikCurveLevel(step, 40, 9.9), 0);
    EXPECT_EQ(tovikCurveLevel(step, 0, 70), 0);
}

// A straight ramp across a strip of the editor's size (380 x 40) gives all
// 256 grey levels, rising entry by entry, and ends white: 255, not 251.
TEST(ShadeSampling, LinearRampGivesEveryGreyLevel)
{
    std::array<tovikShadeChannel, 4> channels;
    for (auto& c : channels) {
        c.size = QSizeF(380, 40);
        c.points << QPointF(0, 40) << QPointF(380, 0);
    }
    const auto table = tovikSampleTransferTable(channels, 380);
    std::set<int> levels;
    for (int i = 0; i < tovikTransferTableEntries; ++i) {
        levels.insert(table[4 * i]);
        if (i > 0)
            ASSERT_GE(table[4 * i], table[4 * (i - 1)]) << i;
    }
    EXPECT_EQ(levels.size(), 256u);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[4 * 4095], 255);
    EXPECT_EQ(table[4 * 4095 + 3], 255);
}
