#ifndef TOVIKVALUESPINBOX_H
#define TOVIKVALUESPINBOX_H

#include <QSpinBox>

// A spin box whose value is a sample of the current volume and whose text is
// the value that sample stands for (value = sample x slope + offset, the
// volume's value map): what the user reads and types is in the volume's own
// units, what the program keeps and computes stays in samples. With the map
// 1 x sample + 0 it is a plain spin box.
class tovikValueSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit tovikValueSpinBox(QWidget* parent = nullptr);

    void setValueMap(double slope, double offset);
    // The map 1 x sample + 0: the box shows its samples.
    bool showsSamples() const { return plain(); }
    // The value a sample stands for, the sample nearest to a value (within
    // the range), and a sample's text as the box shows it.
    double valueOf(int sample) const { return sample * m_slope + m_offset; }
    int sampleOf(double value) const;
    QString shownText(int sample) const { return textFromValue(sample); }

    // Wide enough for the texts of the samples near both ends and the
    // middle, not only of the two ends (a value of six digits between "0"
    // and "1").
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QString textFromValue(int sample) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& position) const override;

private:
    bool plain() const { return m_slope == 1.0 && m_offset == 0.0; }
    // What the longest of those texts needs beyond the two ends' texts.
    int extraWidth() const;
    double m_slope = 1.0;
    double m_offset = 0.0;
};

#endif
