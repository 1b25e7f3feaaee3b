/*
 * Reads a number typed into a spin box or a slider's text field as a whole, then either hands it
 * on or refuses it with a message and puts the current value back. Each attach creates one rule
 * object that listens to its control; key, focus, wheel and mouse events, or the field's
 * editingFinished, lead to take. There the text is read against the control's range. A refusal is
 * remembered in m_refusal until a later number is taken or the control's value changes, and the
 * report callbacks are told of both.
 */
#include "tovikTypedNumber.h"

#include "tovikValueSpinBox.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Group separators are refused because they make a number ambiguous: a German locale would read
// "1.500" as 1500. Refused there, the text falls through to the C locale and gives 1.5.
QLocale strict(QLocale locale)
{
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    return locale;
}

// A threshold box showing the values its samples stand for.
const tovikValueSpinBox* sampleBox(const QAbstractSpinBox* box)
{
    // Null also for a box switched to showing samples, which the callers then handle by its plain
    // spin box type.
    const auto* values = qobject_cast<const tovikValueSpinBox*>(box);
    return values && !values->showsSamples() ? values : nullptr;
}

} // namespace

tovikTypedNumber::Reading tovikTypedNumber::read(const QString& text, const Range& range, const QLocale& locale)
{
    Reading reading;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        reading.reason = QObject::tr("nothing was typed");
        return reading;
    }
    const QLocale shown = strict(locale), c = strict(QLocale::c());
    bool number = false;
    double value = shown.toDouble(t, &number);
    // The second try lets a decimal point be typed where the locale writes a comma.
    if (!number)
        value = c.toDouble(t, &number);
    if (!number || !std::isfinite(value)) {
        reading.reason = QObject::tr("it is not a number");
        return reading;
    }
    // The text is parsed again as an integer instead of testing the double, so "3.0" and "1e2" are
    // refused although they are numbers.
    if (range.whole) {
        bool whole = false;
        qlonglong n = shown.toLongLong(t, &whole);
        if (!whole)
            n = c.toLongLong(t, &whole);
        if (!whole) {
            reading.reason = QObject::tr("it is not a whole number");
            return reading;
        }
        value = double(n);
    }
    // The slack only widens the test; the result is clamped below. In a box with two decimals and
    // maximum 10 the slack is 0.005: 10.004 is taken as 10, 10.006 is refused.
    if (value < range.minimum - range.slack) {
        reading.reason = QObject::tr("it is below the range");
        return reading;
    }
    if (value > range.maximum + range.slack) {
        reading.reason = QObject::tr("it is above the range");
        return reading;
    }
    reading.taken = true;
    // A number the box shows rounded at an end is that end.
    reading.value = std::min(std::max(value, range.minimum), range.maximum);
    return reading;
}

QString tovikTypedNumber::refusal(const QString& name, const QString& typed, const QString& reason, bool whole,
                                  const QString& low, const QString& high, const QString& current, const QString& unit)
{
    const QString u = unit.isEmpty() ? QString() : " " + unit;
    // All texts go into one arg call, so a "%1" typed by the user is not itself replaced. The unit
    // is %7 and appears twice; the current value is %8.
    return QObject::tr("%1\"%2\" refused, %3: the box takes %4 from %5 to %6%7; it stays at %8%7")
        .arg(name.isEmpty() ? QString() : name + " ", typed, reason,
             whole ? QObject::tr("a whole number") : QObject::tr("a number"), low, high, u, current);
}

tovikTypedNumber::tovikTypedNumber(QObject* owner, tovikTypedNumberReport report)
    : QObject(owner), m_report(std::move(report))
{
}

tovikTypedNumber* tovikTypedNumber::attach(QAbstractSpinBox* box, tovikTypedNumberReport report)
{
    // The box owns the rule, which is deleted with it.
    auto* rule = new tovikTypedNumber(box, std::move(report));
    rule->m_box = box;
    // Without this valueChanged would fire for each partial number while typing.
    box->setKeyboardTracking(false);
    box->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // The box's own check would turn keys away as they are typed ("500" in
    // a box up to 181 keeps "50"): every key stays, the whole is read here.
    if (auto* edit = box->findChild<QLineEdit*>())
        edit->setValidator(nullptr);
    // A filter sees an event before the box does, so the text is read here before the box can
    // interpret or correct it.
    box->installEventFilter(rule);
    if (auto* decimal = qobject_cast<QDoubleSpinBox*>(box))
        connect(decimal, qOverload<double>(&QDoubleSpinBox::valueChanged), rule, [rule]() { rule->boxChanged(); });
    else if (auto* whole = qobject_cast<QSpinBox*>(box))
        connect(whole, qOverload<int>(&QSpinBox::valueChanged), rule, [rule]() { rule->boxChanged(); });
    return rule;
}

tovikTypedNumber* tovikTypedNumber::attach(QLineEdit* field, QSlider* slider, tovikTypedNumberReport report)
{
    auto* rule = new tovikTypedNumber(field, std::move(report));
    rule->m_field = field;
    rule->m_slider = slider;
    // With a validator, Return on unacceptable text would not emit editingFinished, and the text
    // would never be refused with a reason.
    field->setValidator(nullptr);
    connect(field, &QLineEdit::editingFinished, rule, &tovikTypedNumber::take);
    connect(slider, &QSlider::valueChanged, rule, [rule]() { rule->boxChanged(); });
    return rule;
}

bool tovikTypedNumber::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            take();
            break;
        default:
            break;
        }
        break;
    // Leaving the box, or stepping it by wheel or arrow button, takes what
    // was typed first: a step goes on from the number taken or kept.
    case QEvent::FocusOut:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
        take();
        break;
    default:
        break;
    }
    // The event goes on to the box in every case, so the key, step or click still has its usual
    // effect.
    return false;
}

void tovikTypedNumber::take()
{
    if (m_box)
        takeIntoBox();
    else if (m_field && m_slider)
        takeIntoField();
}

tovikTypedNumber::Range tovikTypedNumber::boxRange() const
{
    Range range;
    if (const tovikValueSpinBox* values = sampleBox(m_box)) {
        range.minimum = values->valueOf(values->minimum());
        range.maximum = values->valueOf(values->maximum());
        // A falling sample-to-value scale puts the larger value at the minimum sample: at -2 per
        // sample, samples 0 to 100 run from 0 down to -200.
        if (range.minimum > range.maximum)
            std::swap(range.minimum, range.maximum);
        range.whole = false;
        // Within half a sample of an end is that end's sample.
        range.slack = std::abs(values->valueOf(1) - values->valueOf(0)) / 2.0;
    } else if (const auto* decimal = qobject_cast<const QDoubleSpinBox*>(m_box)) {
        range.minimum = decimal->minimum();
        range.maximum = decimal->maximum();
        range.whole = false;
        range.slack = 0.5 * std::pow(10.0, -decimal->decimals());
    } else if (const auto* whole = qobject_cast<const QSpinBox*>(m_box)) {
        range.minimum = whole->minimum();
        range.maximum = whole->maximum();
    }
    return range;
}

QString tovikTypedNumber::boxText(double value) const
{
    // Passing through the sample makes two values of the same sample give the same text, which
    // takeIntoBox uses to compare them.
    if (const tovikValueSpinBox* values = sampleBox(m_box))
        return values->shownText(values->sampleOf(value));
    if (const auto* decimal = qobject_cast<const QDoubleSpinBox*>(m_box))
        return decimal->locale().toString(value, 'f', decimal->decimals());
    return QString::number(std::llround(value));
}

double tovikTypedNumber::boxValue() const
{
    if (const tovikValueSpinBox* values = sampleBox(m_box))
        return values->valueOf(values->value());
    if (const auto* decimal = qobject_cast<const QDoubleSpinBox*>(m_box))
        return decimal->value();
    if (const auto* whole = qobject_cast<const QSpinBox*>(m_box))
        return whole->value();
    return 0.0;
}

void tovikTypedNumber::setBoxValue(double value)
{
    if (auto* values = qobject_cast<tovikValueSpinBox*>(m_box); values && !values->showsSamples())
        values->setValue(values->sampleOf(value));
    else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(m_box))
        decimal->setValue(value);
    else if (auto* whole = qobject_cast<QSpinBox*>(m_box))
        whole->setValue(int(std::llround(value)));
}

void tovikTypedNumber::takeIntoBox()
{
    QString typed = m_box->text();
    // cleanText leaves out the prefix and suffix, which would otherwise make the text unreadable
    // as a number.
    if (const auto* decimal = qobject_cast<const QDoubleSpinBox*>(m_box))
        typed = decimal->cleanText();
    else if (const auto* whole = qobject_cast<const QSpinBox*>(m_box))
        typed = whole->cleanText();
    typed = typed.trimmed();
    const Range range = boxRange();
    const Reading reading = read(typed, range, m_box->locale());
    const double current = boxValue();
    if (!reading.taken) {
        refuse(typed, reading.reason, range, boxText(range.minimum), boxText(range.maximum), boxText(current));
        // The box shows its value again, so that nothing of the text is
        // read after this.
        setBoxValue(current);
        return;
    }
    // Compared as shown, not as doubles: with two decimals, 1.231 typed over 1.23 is no change.
    // This also covers clicks and focus changes with nothing typed, which then neither apply a
    // value nor clear a standing refusal.
    if (boxText(reading.value) == boxText(current)) {
        setBoxValue(current);
        return;
    }
    // Cleared before the value is set, so that the valueChanged this causes finds no refusal in
    // boxChanged and reports nothing a second time.
    m_refusal.clear();
    if (m_report.taken)
        m_report.taken(QString());
    // When set, m_apply gets the number in place of the box; the box then rewrites its own value
    // over the typed text.
    if (m_apply) {
        m_apply(reading.value);
        setBoxValue(boxValue());
        return;
    }
    setBoxValue(reading.value);
    // Once the box has taken it: a coupled control may have moved it on.
    const QString taken = boxText(reading.value);
    // The zero timer waits for the event loop, so the box is compared after the current event is
    // done. Having this as context drops the call if the rule is gone by then.
    QTimer::singleShot(0, this, [this, taken]() {
        if (boxText(boxValue()) != taken && m_report.said)
            m_report.said(
                QObject::tr("%1 typed; the coupled controls set this box to %2").arg(taken, boxText(boxValue())));
    });
}

void tovikTypedNumber::takeIntoField()
{
    const QString typed = m_field->text().trimmed();
    Range range;
    range.minimum = m_slider->minimum();
    range.maximum = m_slider->maximum();
    const Reading reading = read(typed, range, m_field->locale());
    const int current = m_slider->value();
    if (!reading.taken) {
        refuse(typed, reading.reason, range, QString::number(m_slider->minimum()), QString::number(m_slider->maximum()),
               QString::number(current));
    } else if (int(reading.value) != current) {
        m_refusal.clear();
        if (m_report.taken)
            m_report.taken(QString());
        m_slider->setValue(int(reading.value));
    }
    // The field shows the slider, whose slot may not write a value it
    // already had.
    m_field->setText(QString::number(m_slider->value()));
}

void tovikTypedNumber::refuse(const QString& typed, const QString& reason, const Range& range, const QString& low,
                              const QString& high, const QString& current)
{
    // Kept as well as reported, so that boxChanged can later name the exact message that no longer
    // applies.
    m_refusal = refusal(m_name, typed, reason, range.whole, low, high, current, m_unit);
    if (m_report.refused)
        m_report.refused(m_refusal);
}

void tovikTypedNumber::boxChanged()
{
    if (m_refusal.isEmpty())
        return;
    // Copied and cleared before the callback, so a value change made inside it does not report the
    // same refusal again. The taken callback gets the old message here, but an empty text when a
    // typed number was accepted.
    const QString stale = m_refusal;
    m_refusal.clear();
    if (m_report.taken)
        m_report.taken(stale);
}
