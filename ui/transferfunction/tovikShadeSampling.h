#ifndef TOVIKSHADESAMPLING_H
#define TOVIKSHADESAMPLING_H
// Shade images of the curve strips and the sampling that turns four strip
// curves into a transfer table. Free functions, so that tests need no widget.
//
// Coordinates are the strip's pixels: x from 0 (left, lowest intensity) to
// the strip width, y from 0 (top, full channel value) to the strip height.

#include <QImage>
#include <QLinearGradient>
#include <QPolygonF>
#include <QSize>
#include <QSizeF>

#include <array>
#include <memory>

// Channel of a strip: ShadeRed 0, ShadeGreen 1, ShadeBlue 2, ShadeAlpha 3.
// Red, green, blue: RGB32, the pure colour at the top fading to black at 95 %
// of the height. Alpha: premultiplied ARGB32 filled with alphaGradient, its
// alpha falling from 255 at the top to 0 at 95 % of the height.
QImage tovikBuildShadeImage(int shadeType, const QSize& size, const QLinearGradient& alphaGradient);

// The shade pixel under the polyline points at column x: linear interpolation
// over the first segment whose ends enclose x (a vertical step takes its
// first point), rounded half up and kept inside the image. 0 when fewer than
// two points, no segment encloses x, or the image is null.
QRgb tovikSampleShade(const QImage& shade, const QPolygonF& points, int x);

// One strip as the table sampler reads it: its curve and its size (pixels).
struct tovikShadeChannel {
    QPolygonF points;
    QSizeF size;
};

constexpr int tovikTransferTableEntries = 4096;

// The channel value (0..255) of a strip's curve at x (pixels, not rounded to
// a column), by the shade rule computed from the curve itself, whatever the
// strip's pixels show: full at the top, falling linearly to 0 at 95 % of the
// height and 0 below, rounded to the nearest byte. The curve's height over x
// is taken on the first segment whose ends enclose x (a vertical step takes
// its first point). 0 when fewer than two points, no segment encloses x or
// the height is not above 0.
int tovikCurveLevel(const QPolygonF& points, double height, double x);

// Entry i of the transfer table: the curves of the red, green, blue and
// alpha strips (channels in that order) at x = width * i / 4096, each through
// tovikCurveLevel with its own strip's height. A linear ramp across a strip
// gives every level 0..255.
QRgb tovikSampleTransferColor(const std::array<tovikShadeChannel, 4>& channels, double width, int i);

// The 4096-entry table, 4 bytes per entry in the order R, G, B, A.
std::unique_ptr<unsigned char[]> tovikSampleTransferTable(const std::array<tovikShadeChannel, 4>& channels,
                                                          double width);

#endif
