/*
 * Paints the strips' shade images and converts curves to channel values. There are two ways to
 * read a curve: tovikSampleShade looks up a pixel of the image, while tovikCurveLevel computes the
 * value from the curve's height without an image. The transfer table uses the second, entry by
 * entry. Both find the height through pointOverX.
 */
#include "tovikShadeSampling.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QImage tovikBuildShadeImage(int shadeType, const QSize& size, const QLinearGradient& alphaGradient)
{
    if (size.isEmpty())
        return QImage();
    if (shadeType == 3) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        QPainter p(&image);
        p.fillRect(image.rect(), alphaGradient);
        // DestinationIn keeps the colours already painted and multiplies them by the alpha of the
        // fade drawn next.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, 0, size.height());
        fade.setColorAt(0, QColor(0, 0, 0, 255));
        fade.setColorAt(0.95, QColor(0, 0, 0, 0));
        p.fillRect(image.rect(), fade);
        return image;
    }
    QImage image(size, QImage::Format_RGB32);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, shadeType == 0 ? Qt::red : shadeType == 1 ? Qt::green : Qt::blue);
    shade.setColorAt(0.95, Qt::black);
    QPainter p(&image);
    p.fillRect(image.rect(), shade);
    return image;
}

namespace {
// The point of the polyline over x on the first segment whose ends enclose
// x (a vertical step gives its first point); t, the share of the segment,
// rounded to single precision when asked (as the shade sampling does).
bool pointOverX(const QPolygonF& points, double x, bool singleT, QPointF& at)
{
    for (int i = 1; i < points.size(); ++i) {
        const QPointF p = points.at(i - 1);
        const QPointF q = points.at(i);
        // Segments running right to left never match, and an x shared by two segments belongs to
        // the earlier one.
        if (!(p.x() <= x && x <= q.x()))
            continue;
        // The test for equal x avoids dividing by zero. From (0, 40) to (150, 20), x = 75 gives t
        // = 0.5 and the point (75, 30).
        double t = p.x() == q.x() ? 0.0 : (x - p.x()) / (q.x() - p.x());
        if (singleT)
            t = float(t);
        at = QPointF(p.x() + (q.x() - p.x()) * t, p.y() + (q.y() - p.y()) * t);
        return true;
    }
    return false;
}
} // namespace

QRgb tovikSampleShade(const QImage& shade, const QPolygonF& points, int x)
{
    QPointF at;
    if (shade.isNull() || points.size() < 2 || !pointOverX(points, x, true, at))
        return 0;
    // A curve may reach x = width or y = height, one past the last pixel: in a 150 x 40 image, x =
    // 150 reads column 149.
    const int column = std::min(int(std::floor(at.x() + 0.5)), shade.width() - 1);
    const int row = std::min(int(std::floor(at.y() + 0.5)), shade.height() - 1);
    if (column < 0 || row < 0)
        return 0;
    return shade.pixel(column, row);
}

int tovikCurveLevel(const QPolygonF& points, double height, double x)
{
    QPointF at;
    if (points.size() < 2 || !(height > 0) || !pointOverX(points, x, false, at))
        return 0;
    // For y = 30 in a strip 40 high, zero lies at 38, so the level is 1 - 30 / 38 = 0.21 and the
    // result 54.
    const double level = std::clamp(1.0 - at.y() / (0.95 * height), 0.0, 1.0);
    return int(std::floor(255.0 * level + 0.5));
}

QRgb tovikSampleTransferColor(const std::array<tovikShadeChannel, 4>& channels, double width, int i)
{
    // The cast keeps the division from being an integer one, which would give 0 for every entry.
    // At width 150, entry 2048 reads x = 75 and the last entry about 149.96, so x stays below the
    // width.
    const double x = width * (double(i) / tovikTransferTableEntries);
    int level[4];
    for (int c = 0; c < 4; ++c)
        level[c] = tovikCurveLevel(channels[c].points, channels[c].size.height(), x);
    return qRgba(level[0], level[1], level[2], level[3]);
}

std::unique_ptr<unsigned char[]> tovikSampleTransferTable(const std::array<tovikShadeChannel, 4>& channels,
                                                          double width)
{
    std::unique_ptr<unsigned char[]> table(new unsigned char[tovikTransferTableEntries * 4]);
    for (int i = 0; i < tovikTransferTableEntries; ++i) {
        const QRgb c = tovikSampleTransferColor(channels, width, i);
        unsigned char* entry = table.get() + 4 * i;
        // Unpacked by channel because QRgb is a packed integer whose byte order in memory depends
        // on the machine.
        entry[0] = static_cast<unsigned char>(qRed(c));
        entry[1] = static_cast<unsigned char>(qGreen(c));
        entry[2] = static_cast<unsigned char>(qBlue(c));
        entry[3] = static_cast<unsigned char>(qAlpha(c));
    }
    return table;
}
