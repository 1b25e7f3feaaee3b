/*
 * Turns the text form of four channel curves into points and back. Parsing splits the bytes into
 * whitespace-separated tokens that remember their line, then walks them with one running index,
 * block after block. Line breaks matter only for error messages: a two-point block is simply five
 * tokens, the count and four coordinates. Formatting writes the same block order, and saving
 * passes that text on to be written whole.
 */
#include "tovikTransferCurves.h"

#include "tovikSaveWhole.h"

#include <QList>
#include <QLocale>
#include <QTextStream>

#include <cmath>

namespace {

const char* const channelNames[4] = {"red", "green", "blue", "alpha"};

struct Token {
    QByteArray text;
    int line;
};

QVector<Token> tokenize(const QByteArray& text)
{
    QVector<Token> tokens;
    int line = 1;
    int start = -1;
    // Runs one step past the end, where a made-up newline closes a token that touches the end of
    // the text. That newline isn't counted as a line.
    for (int i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text.at(i) : '\n';
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (space) {
            if (start >= 0) {
                // Added before the newline is counted, so a token carries the line it stands on.
                tokens.append({text.mid(start, i - start), line});
                start = -1;
            }
            if (c == '\n' && i < text.size())
                ++line;
        } else if (start < 0) {
            start = i;
        }
    }
    return tokens;
}

QString quoted(const QByteArray& token)
{
    const QString s = QString::fromUtf8(token.left(40));
    return "\"" + s + (token.size() > 40 ? "...\"" : "\"");
}

} // namespace

QString tovikParseTransferText(const QByteArray& text, tovikTransferCurves& curves)
{
    const QVector<Token> tokens = tokenize(text);
    if (tokens.isEmpty())
        return "the file holds no curves";

    // Filled in place of curves, which is assigned only after the last check, so an early return
    // leaves the caller's curves alone.
    tovikTransferCurves parsed;
    int next = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const QString name = channelNames[channel];
        if (next >= tokens.size())
            return QString("the file ends before the %1 block").arg(name);
        const Token& countToken = tokens.at(next++);
        bool ok = false;
        const int count = countToken.text.toInt(&ok);
        // Both strings go into one arg() call, so a "%3" inside the quoted token isn't taken for a
        // placeholder.
        if (!ok)
            return QString("line %1: %2 is not a point count of the %3 block")
                .arg(countToken.line)
                .arg(quoted(countToken.text), name);
        // Checked before reserve(), so a huge or negative count never sizes an allocation.
        if (count < tovikMinTransferPoints || count > tovikMaxTransferPoints)
            return QString("line %1: the %2 block announces %3 points (a curve has %4 to %5)")
                .arg(countToken.line)
                .arg(name)
                .arg(count)
                .arg(tovikMinTransferPoints)
                .arg(tovikMaxTransferPoints);

        QVector<QPointF>& points = parsed.channels[channel];
        points.reserve(count);
        for (int i = 0; i < count; ++i) {
            float xy[2];
            for (float& value : xy) {
                if (next >= tokens.size())
                    return QString("the %1 block announces %2 points but the file ends after %3")
                        .arg(name)
                        .arg(count)
                        .arg(i);
                const Token& token = tokens.at(next++);
                value = token.text.toFloat(&ok);
                // toFloat accepts "nan" and "inf", hence the separate finiteness test.
                if (!ok || !std::isfinite(value))
                    return QString("line %1: %2 is not a coordinate of the %3 block")
                        .arg(token.line)
                        .arg(quoted(token.text), name);
            }
            points.append(QPointF(xy[0], xy[1]));
        }
    }
    if (next < tokens.size())
        return QString("line %1: unexpected %2 after the alpha block")
            .arg(tokens.at(next).line)
            .arg(quoted(tokens.at(next).text));

    curves = parsed;
    return QString();
}

QByteArray tovikFormatTransferText(const tovikTransferCurves& curves)
{
    QByteArray text;
    QTextStream out(&text, QIODevice::WriteOnly);
    out.setLocale(QLocale::c()); // "0.5", never "0,5"
    // Six significant digits hide the float's widening to double: 0.1 read as a float is written
    // "0.1" again.
    for (const QVector<QPointF>& points : curves.channels) {
        out << points.size() << '\n';
        for (const QPointF& p : points)
            out << p.x() << ' ' << p.y() << '\n';
    }
    // The stream buffers its output; without the flush, text could be returned incomplete.
    out.flush();
    return text;
}

QString tovikSaveTransferText(const QString& path, const tovikTransferCurves& curves)
{
    return tovikSaveWhole::saveBytes(path, tovikFormatTransferText(curves));
}
