#ifndef TOVIKTRANSFERCURVES_H
#define TOVIKTRANSFERCURVES_H
// The four channel curves of a transfer function in normalised coordinates
// (x 0 = lowest intensity at the left .. 1 = highest; y 0 = full channel
// value at the top .. 1 = zero), and their ".tff" text form.
//
// ".tff": plain text, no header, four blocks in the order red, green, blue,
// alpha; each block is a line with the point count N, then N lines "x y".

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QVector>

#include <array>

struct tovikTransferCurves {
    enum Channel { Red = 0, Green = 1, Blue = 2, Alpha = 3 };
    std::array<QVector<QPointF>, 4> channels;
};

// A channel holds at least tovikMinTransferPoints points (a curve of fewer
// is zero everywhere: an invisible or black volume) and at most
// tovikMaxTransferPoints; other counts are refused.
constexpr int tovikMinTransferPoints = 2;
constexpr int tovikMaxTransferPoints = 4096;

// Parses ".tff" text into curves. Whitespace of any kind separates the
// numbers (CRLF files read as LF ones). Returns an empty string on success;
// otherwise a message naming the fault (a count outside the range above, a
// token that is not a number, a missing block or point, text after the
// alpha block), and curves is left unchanged. Coordinates are single
// precision and not clamped here (the strips clamp what they are given).
QString tovikParseTransferText(const QByteArray& text, tovikTransferCurves& curves);

// ".tff" text of the curves: counts and points, numbers in the shortest form
// with at most 6 significant digits, lines ending with a single line feed.
QByteArray tovikFormatTransferText(const tovikTransferCurves& curves);

// The one ".tff" writer: the text of the curves written whole or not at all
// (tovikSaveWhole). Returns an empty string on success; otherwise what
// failed, and any earlier file stays as it was.
QString tovikSaveTransferText(const QString& path, const tovikTransferCurves& curves);

#endif
