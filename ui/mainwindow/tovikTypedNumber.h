#ifndef TOVIKTYPEDNUMBER_H
#define TOVIKTYPEDNUMBER_H

// The one rule of every box that takes a typed number (the slice, clipping,
// threshold and blending boxes, the reformatting dialog's Slice, Depth and
// Range boxes). What is typed stays as typed, every key kept, until Return
// is pressed, the box is left or stepped; then the whole text is read. A
// number of the box's kind within its range is taken. Anything else is
// refused whole: the box shows its previous value again and the window is
// told why, with the range. Nothing is ever taken from a part of the text.

#include <QObject>
#include <QString>

#include <functional>

class QAbstractSpinBox;
class QLineEdit;
class QLocale;
class QSlider;

// What the window is told by a box under the rule.
struct tovikTypedNumberReport {
    // A refusal: what was typed, why it was refused, the box's range and
    // the value it keeps.
    std::function<void(const QString&)> refused;
    // A refusal shown is out of date: any, after a typed number was taken
    // (an empty text), or this one, when the box that refused it changed
    // since.
    std::function<void(const QString& stale)> taken;
    // What a taken number led to (the coupled controls moved it on).
    std::function<void(const QString&)> said;
};

class tovikTypedNumber : public QObject {
public:
    // What a box takes: whole numbers or any number, minimum to maximum.
    struct Range {
        double minimum = 0.0;
        double maximum = 0.0;
        bool whole = true;
        // A number this far beyond an end, as the box shows it rounded, is
        // that end.
        double slack = 0.0;
    };
    // A whole text read against a range: taken with its value, or refused
    // with the reason ("it is above the range").
    struct Reading {
        bool taken = false;
        double value = 0.0;
        QString reason;
    };
    // Read in the box's locale, without group separators; a text the
    // locale does not read is tried in the C locale ("12.5" under a decimal
    // comma).
    static Reading read(const QString& text, const Range& range, const QLocale& locale);
    // The refusal's text: `name"typed" refused, reason: the box takes
    // kind from low to high unit; it stays at current unit`.
    static QString refusal(const QString& name, const QString& typed, const QString& reason, bool whole,
                           const QString& low, const QString& high, const QString& current, const QString& unit);

    // The rule put on a spin box (QSpinBox, QDoubleSpinBox,
    // tovikValueSpinBox); the box's own valueChanged carries a taken number.
    static tovikTypedNumber* attach(QAbstractSpinBox* box, tovikTypedNumberReport report);
    // The rule put on a field that stands for a slider: a whole number
    // within the slider's range moves it, and the field shows the slider.
    static tovikTypedNumber* attach(QLineEdit* field, QSlider* slider, tovikTypedNumberReport report);

    // Named before the typed text in the window ("Slice"), and the unit
    // after the numbers ("mm").
    void setName(const QString& name) { m_name = name; }
    void setUnit(const QString& unit) { m_unit = unit; }
    // What a taken number does in place of setting the box to it (the depth
    // box moves to the layer nearest to it).
    void setApply(std::function<void(double)> apply) { m_apply = std::move(apply); }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    tovikTypedNumber(QObject* owner, tovikTypedNumberReport report);
    // Reads what the box or field holds, and takes it or refuses it.
    void take();
    void takeIntoBox();
    void takeIntoField();
    // The box's range in the numbers it shows, and a number as it shows it.
    Range boxRange() const;
    QString boxText(double value) const;
    double boxValue() const;
    // Sets the box to a number it shows (a threshold box: its sample).
    void setBoxValue(double value);
    void refuse(const QString& typed, const QString& reason, const Range& range, const QString& low,
                const QString& high, const QString& current);
    void boxChanged();

    QAbstractSpinBox* m_box = nullptr;
    QLineEdit* m_field = nullptr;
    QSlider* m_slider = nullptr;
    tovikTypedNumberReport m_report;
    QString m_name;
    QString m_unit;
    std::function<void(double)> m_apply;
    // This box's last refusal, until the box changes.
    QString m_refusal;
};

#endif
