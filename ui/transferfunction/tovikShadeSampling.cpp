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

QRgb tovikSampleShade(const QImage& shade, const QPolygonF& points, int x)
{
    if (shade.isNull() || points.size() < 2)
        return 0;
    for (int i = 1; i < points.size(); ++i) {
        const QPointF p = points.at(i - 1);
        const QPointF q = points.at(i);
        if (!(p.x() <= x && x <= q.x()))
            continue;
        const float t = p.x() == q.x() ? 0.0f : float((x - p.x()) / (q.x() - p.x()));
        const double sx = p.x() + (q.x() - p.x()) * t;
        const double sy = p.y() + (q.y() - p.y()) * t;
        const int column = std::min(int(std::floor(sx + 0.5)), shade.width() - 1);
        const int row = std::min(int(std::floor(sy + 0.5)), shade.height() - 1);
        if (column < 0 || row < 0)
            return 0;
        return shade.pixel(column, row);
    }
    return 0;
}

QRgb tovikSampleTransferColor(const std::array<tovikShadeChannel, 4>& channels, int width, int i)
{
    const int x = int(width * (i * (1.0 / tovikTransferTableEntries)));
    return qRgba(qRed(tovikSampleShade(channels[0].shade, channels[0].points, x)),
                 qGreen(tovikSampleShade(channels[1].shade, channels[1].points, x)),
                 qBlue(tovikSampleShade(channels[2].shade, channels[2].points, x)),
                 qAlpha(tovikSampleShade(channels[3].shade, channels[3].points, x)));
}

std::unique_ptr<unsigned char[]> tovikSampleTransferTable(const std::array<tovikShadeChannel, 4>& channels, int width)
{
    std::unique_ptr<unsigned char[]> table(new unsigned char[tovikTransferTableEntries * 4]);
    for (int i = 0; i < tovikTransferTableEntries; ++i) {
        const QRgb c = tovikSampleTransferColor(channels, width, i);
        unsigned char* entry = table.get() + 4 * i;
        entry[0] = static_cast<unsigned char>(qRed(c));
        entry[1] = static_cast<unsigned char>(qGreen(c));
        entry[2] = static_cast<unsigned char>(qBlue(c));
        entry[3] = static_cast<unsigned char>(qAlpha(c));
    }
    return table;
}
