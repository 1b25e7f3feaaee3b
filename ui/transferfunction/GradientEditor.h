#ifndef GRADIENTEDITOR_H
#define GRADIENTEDITOR_H
// Transfer-function editor: four channel strips stacked red, green, blue,
// alpha. Every curve change samples the four curves into a new 4096-entry
// RGBA table (4 bytes per entry, R G B A, 0..255) and emits it.
//
// Curves travel in normalised coordinates (x 0..1 left to right, y 0 = full
// at the top .. 1 = zero at the bottom); each strip scales them by its own
// width and height in pixels. They are saved and loaded as ".tff" text.

#include <QGradientStops>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QFileDialog;
class ShadeWidget;
struct tovikTransferCurves;

class GradientEditor : public QWidget {
    Q_OBJECT
public:
    explicit GradientEditor(QWidget* parent);

    // Colour of table entry i (0..4095): each strip's curve at x = red strip
    // width * i / 4096 under the strips' shade rule, worked out at the
    // table's resolution (tovikSampleTransferColor), not read from the
    // strips' pixels.
    QColor sampleColor(int i);
    // A new 16384-byte table from the current curves.
    std::unique_ptr<unsigned char[]> buildTransferTable();

    // Red, green and blue take the normalised points scaled to each strip;
    // alpha becomes a straight ramp from zero at the left to full at the
    // right. Unlocks every point; emits four tables.
    void setChannelPoints(const std::vector<std::pair<float, float>>& points);
    // Each stop (position p, colour c) gives the point (p * width, height -
    // component * height / 255) of every channel; end points locked to the
    // edges.
    void setGradientStops(const QGradientStops& stops);

    // The current curves, normalised by each strip's size.
    tovikTransferCurves curves() const;
    // Scales normalised curves to each strip and assigns them (red, green,
    // blue, alpha: four tables), every point clamped into its strip and unlocked.
    void setCurves(const tovikTransferCurves& curves);

    // The message of the last failed load or save; empty after a success.
    QString lastError() const { return m_lastError; }
    // Whether a failure also opens a (non-blocking) message box; on by default.
    void setReportErrorsInDialog(bool show) { m_reportErrorsInDialog = show; }

    // A file dialog wired to loadFromFile (save false) or saveToFile (save
    // true), filter "Transferfunctions *.tff", suffix ".tff" added to typed
    // names without one. The caller owns it (it has parent as parent).
    QFileDialog* createFileDialog(bool save, QWidget* parent);

    ShadeWidget* redShade() const { return m_redShade; }
    ShadeWidget* greenShade() const { return m_greenShade; }
    ShadeWidget* blueShade() const { return m_blueShade; }
    ShadeWidget* alphaShade() const { return m_alphaShade; }

signals:
    void gradientStopsChanged(const QGradientStops& stops);
    // The receiver owns the 16384-byte block (array new) from then on. Connect
    // exactly one receiver, directly; with none connected no table is built.
    void transferFunctionChanged(unsigned char* new_texture_data);

public slots:
    void pointsUpdated();
    // Writes the curves as ".tff"; a name without a suffix gets ".tff". The
    // file is replaced only when the whole text was written. Returns false
    // and keeps the message (lastError) when it cannot write.
    bool saveToFile(QString filename);
    // Reads a ".tff" file or resource (":/dicom_rmi"). A file that cannot be
    // read or is malformed is refused with a message (lastError) and the
    // current curves are left as they are.
    bool loadFromFile(QString filename);

private:
    bool fail(const QString& message);

    ShadeWidget* m_alphaShade;
    ShadeWidget* m_redShade;
    ShadeWidget* m_greenShade;
    ShadeWidget* m_blueShade;
    QString m_lastError;
    bool m_reportErrorsInDialog = true;
};

#endif
