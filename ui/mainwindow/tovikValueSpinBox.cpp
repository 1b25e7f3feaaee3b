/*
 * Keeps a whole sample as the spin box's value and applies the slope and offset only where text is
 * made or read. Text goes out through textFromValue and comes back through validate, valueFromText
 * and sampleOf. With the identity map these hand over to QSpinBox, and no extra width is asked
 * for.
 */
#include "tovikValueSpinBox.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

tovikValueSpinBox::tovikValueSpinBox(QWidget* parent) : QSpinBox(parent) { }

void tovikValueSpinBox::setValueMap(double slope, double offset)
{
    // sampleOf divides by the slope, so a zero slope, or a map that is not finite, falls back to
    // plain samples.
    if (!std::isfinite(slope) || slope == 0.0 || !std::isfinite(offset)) {
        slope = 1.0;
        offset = 0.0;
    }
    if (slope == m_slope && offset == m_offset)
        return;
    m_slope = slope;
    m_offset = offset;
    // The text of the same sample changes.
    lineEdit()->setText(textFromValue(value()));
    // The new texts may need another width, so layouts have to ask for the size hints again.
    updateGeometry();
}

int tovikValueSpinBox::extraWidth() const
{
    if (plain())
        return 0;
    const QFontMetrics metrics(font());
    auto width = [&](int sample) { return metrics.horizontalAdvance(textFromValue(sample)); };
    const int ends = std::max(width(minimum()), width(maximum()));
    const int middle = minimum() + (maximum() - minimum()) / 2;
    // With samples 0 to 65535 and slope 1/65535 the ends read "0" and "1", but sample 32767 reads
    // "0.499992".
    const int inner = std::max({width(minimum() + 1), width(maximum() - 1), width(middle), width(middle + 1)});
    return std::max(0, inner - ends);
}

QSize tovikValueSpinBox::sizeHint() const
{
    return QSpinBox::sizeHint() + QSize(extraWidth(), 0);
}

QSize tovikValueSpinBox::minimumSizeHint() const
{
    return QSpinBox::minimumSizeHint() + QSize(extraWidth(), 0);
}

QString tovikValueSpinBox::textFromValue(int sample) const
{
    if (plain())
        return QSpinBox::textFromValue(sample);
    // Six significant digits tell neighbouring samples apart over the whole
    // range of 65536 of them; no group separators, as a plain spin box
    // shows its values.
    QLocale shown = locale();
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    return shown.toString(sample * m_slope + m_offset, 'g', 6);
}

int tovikValueSpinBox::valueFromText(const QString& text) const
{
    if (plain())
        return QSpinBox::valueFromText(text);
    bool ok = false;
    const double typed = locale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(typed))
        return value();
    return sampleOf(typed);
}

// With slope 2 and offset -1000, a typed 37 gives 518.5, which std::round takes to sample 519.
int tovikValueSpinBox::sampleOf(double value) const
{
    // The nearest sample, within the range.
    const double sample = std::round((value - m_offset) / m_slope);
    // The negated tests also catch a NaN, and both come before the cast, which is undefined for a
    // double outside int's range.
    if (!(sample >= minimum()))
        return minimum();
    if (!(sample <= maximum()))
        return maximum();
    return int(sample);
}

QValidator::State tovikValueSpinBox::validate(QString& text, int& position) const
{
    if (plain())
        return QSpinBox::validate(text, position);
    const QString t = text.trimmed();
    if (t.isEmpty() || t == "-" || t == "+" || t == locale().decimalPoint())
        return QValidator::Intermediate;
    bool ok = false;
    locale().toDouble(t, &ok);
    if (ok)
        return QValidator::Acceptable;
    // A number being typed ("1e", "0.5e-").
    const QChar last = t.back();
    return last == 'e' || last == 'E' || last == '-' || last == '+' ? QValidator::Intermediate : QValidator::Invalid;
}
