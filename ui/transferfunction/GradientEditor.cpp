/*
 * Combines four curve widgets, for red, green, blue and alpha, into one transfer function. A
 * change in a widget arrives at pointsUpdated, which samples all four curves again and sends out
 * gradient stops and, if somebody listens, a sampled table. The widgets hold their points in
 * pixels with y pointing down, while files and callers use the range 0 to 1, so the widgets need a
 * size before curves are set or saved. A loaded file is parsed completely before a curve is
 * touched.
 */
#include "GradientEditor.h"

#include "HoverPoints.h"
#include "ShadeWidget.h"
#include "tovikShadeSampling.h"
#include "tovikRegularFile.h"
#include "tovikTransferCurves.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaMethod>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <iostream>

GradientEditor::GradientEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);

    m_redShade = new ShadeWidget(ShadeWidget::ShadeRed, this);
    m_greenShade = new ShadeWidget(ShadeWidget::ShadeGreen, this);
    m_blueShade = new ShadeWidget(ShadeWidget::ShadeBlue, this);
    m_alphaShade = new ShadeWidget(ShadeWidget::ShadeAlpha, this);

    // Whichever curve changes, the same slot runs, because a gradient stop needs the values of all
    // four channels.
    for (ShadeWidget* shade : {m_redShade, m_greenShade, m_blueShade, m_alphaShade}) {
        layout->addWidget(shade);
        connect(shade, &ShadeWidget::colorsChanged, this, &GradientEditor::pointsUpdated);
    }
}

namespace {

// Copies each curve together with its widget's size, since points in pixels mean nothing without
// it. The result keeps the order of the argument, and both callers pass red, green, blue, alpha.
std::array<tovikShadeChannel, 4> channelsOf(const std::array<ShadeWidget*, 4>& shades)
{
    std::array<tovikShadeChannel, 4> channels;
    for (int c = 0; c < 4; ++c)
        channels[c] = {shades[c]->getPoints(), QSizeF(shades[c]->size())};
    return channels;
}

} // namespace

QColor GradientEditor::sampleColor(int i)
{
    const auto channels = channelsOf({m_redShade, m_greenShade, m_blueShade, m_alphaShade});
    return QColor::fromRgba(tovikSampleTransferColor(channels, m_redShade->width(), i));
}

std::unique_ptr<unsigned char[]> GradientEditor::buildTransferTable()
{
    const auto channels = channelsOf({m_redShade, m_greenShade, m_blueShade, m_alphaShade});
    return tovikSampleTransferTable(channels, m_redShade->width());
}

void GradientEditor::pointsUpdated()
{
    // A widget without a width would make the position x / w below a division by zero.
    const double w = m_alphaShade->width();
    if (w <= 0)
        return;

    // The points of all channels are merged and sorted by x, so a stop is placed wherever one of
    // the curves has a point and the other curves are sampled at that same x.
    QPolygonF points;
    points += m_redShade->getPoints();
    points += m_greenShade->getPoints();
    points += m_blueShade->getPoints();
    points += m_alphaShade->getPoints();
    std::sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });

    QGradientStops stops;
    for (int i = 0; i < points.size(); ++i) {
        const int x = int(points.at(i).x());
        // Points in the same pixel column give one stop, made at the last of them: x values 10.2,
        // 10.7 and 31.0 give stops at 10 and 31. The sort above is needed for this, as only
        // neighbours are compared.
        if (i + 1 < points.size() && x == points.at(i + 1).x())
            continue;
        // Each widget's sample is a whole colour, of which just the widget's own component is
        // used.
        const QColor color(qRed(m_redShade->sampleCurve(x)), qGreen(m_greenShade->sampleCurve(x)),
                           qBlue(m_blueShade->sampleCurve(x)), qAlpha(m_alphaShade->sampleCurve(x)));
        const double position = x / w;
        // Gradient positions run from 0 to 1. A point beyond the alpha widget's width ends the
        // whole update here, before the gradient is set or a signal is sent.
        if (position > 1)
            return;
        stops << QGradientStop(position, color);
    }

    m_alphaShade->setGradientStops(stops);
    emit gradientStopsChanged(stops);

    // The receiver takes the block; with nobody listening it would be lost.
    if (isSignalConnected(QMetaMethod::fromSignal(&GradientEditor::transferFunctionChanged)))
        emit transferFunctionChanged(buildTransferTable().release());
}

// Gives the same curve to red, green and blue, which makes a grey scale. Each widget scales it by
// its own size: the point (0.25, 0.5) in a widget of 200 by 100 becomes (50, 50). The method does
// not call pointsUpdated itself; FTWindow::applyToEditor does so right after it.
void GradientEditor::setChannelPoints(const std::vector<std::pair<float, float>>& points)
{
    auto scaled = [&points](ShadeWidget* shade) {
        const float w = shade->width();
        const float h = shade->height();
        QPolygonF polygon;
        for (const auto& p : points)
            polygon << QPointF(p.first * w, p.second * h);
        return polygon;
    };
    const QPolygonF red = scaled(m_redShade);
    const QPolygonF green = scaled(m_greenShade);
    const QPolygonF blue = scaled(m_blueShade);
    QPolygonF alpha;
    // Alpha does not follow the given points: it is a straight ramp from zero at the left edge to
    // full at the right, where y is 0.
    alpha << QPointF(m_alphaShade->width(), 0) << QPointF(0, m_alphaShade->height());

    m_redShade->hoverPoints()->assignPoints(red);
    m_greenShade->hoverPoints()->assignPoints(green);
    m_blueShade->hoverPoints()->assignPoints(blue);
    m_alphaShade->hoverPoints()->assignPoints(alpha);
}

// Turns each stop into one point per channel, with 255 at the top and 0 at the bottom: at height
// 100, a red of 51 lands at y = 100 - 20 = 80. The red widget's size scales all four polygons, so
// the result relies on the widgets being equally large.
void GradientEditor::setGradientStops(const QGradientStops& stops)
{
    QPolygonF red, green, blue, alpha;
    const double h = m_redShade->height();
    const double w = m_redShade->width();
    for (const QGradientStop& stop : stops) {
        const double x = stop.first * w;
        const QColor c = stop.second;
        red << QPointF(x, h - c.red() * h / 255);
        green << QPointF(x, h - c.green() * h / 255);
        blue << QPointF(x, h - c.blue() * h / 255);
        alpha << QPointF(x, h - c.alpha() * h / 255);
    }
    m_redShade->setShadePoints(red);
    m_greenShade->setShadePoints(green);
    m_blueShade->setShadePoints(blue);
    m_alphaShade->setShadePoints(alpha);
}

// Divides each point by its own widget's size, so the curves no longer depend on how large the
// editor is; setCurves is the reverse step.
tovikTransferCurves GradientEditor::curves() const
{
    tovikTransferCurves curves;
    const ShadeWidget* shades[4] = {m_redShade, m_greenShade, m_blueShade, m_alphaShade};
    for (int c = 0; c < 4; ++c) {
        const double w = shades[c]->width();
        const double h = shades[c]->height();
        for (const QPointF& p : shades[c]->getPoints())
            curves.channels[c].append(QPointF(p.x() / w, p.y() / h));
    }
    return curves;
}

void GradientEditor::setCurves(const tovikTransferCurves& curves)
{
    ShadeWidget* shades[4] = {m_redShade, m_greenShade, m_blueShade, m_alphaShade};
    QPolygonF scaled[4];
    for (int c = 0; c < 4; ++c) {
        const float w = shades[c]->width();
        const float h = shades[c]->height();
        for (const QPointF& p : curves.channels[c])
            scaled[c] << QPointF(float(p.x()) * w, float(p.y()) * h);
    }
    for (int c = 0; c < 4; ++c)
        shades[c]->hoverPoints()->assignPoints(scaled[c]);
}

// Keeps the message in m_lastError, prints it and, if wanted, shows it. The result is false in
// every case, so callers can report and leave in one statement.
bool GradientEditor::fail(const QString& message)
{
    m_lastError = message;
    std::cerr << "something went wrong: " << message.toStdString() << std::endl;
    if (m_reportErrorsInDialog) {
        // Non-blocking, so that a failure never stalls the caller; over the
        // window that holds the editor's menu (the menu itself is closed
        // by then), modal to it and taking the keyboard, so that Return
        // answers it.
        QWidget* owner = this;
        while (owner->parentWidget() != nullptr)
            owner = owner->parentWidget();
        auto* box = new QMessageBox(QMessageBox::Information, "Alert", message, QMessageBox::Ok, owner);
        // open() returns at once, so the box must outlive this call; it deletes itself when
        // closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setDefaultButton(QMessageBox::Ok);
        box->open();
        box->activateWindow();
    }
    return false;
}

bool GradientEditor::saveToFile(QString filename)
{
    if (QFileInfo(filename).suffix().isEmpty())
        filename += ".tff";
    // curves() divides by these sizes, so a zero would put infinite or undefined numbers into the
    // file.
    if (m_redShade->width() <= 0 || m_redShade->height() <= 0 || m_alphaShade->width() <= 0
        || m_alphaShade->height() <= 0)
        return fail(QString("The transfer function was not saved: the editor has no size yet for %1").arg(filename));

    const QString error = tovikSaveTransferText(filename, curves());
    if (!error.isEmpty())
        return fail(QString("The transfer function was not saved: %1").arg(error));
    m_lastError.clear();
    return true;
}

bool GradientEditor::loadFromFile(QString filename)
{
    // A transfer-function file is a few kilobytes; anything far larger is
    // not one, and is not read into memory.
    constexpr qint64 maxBytes = 4 * 1024 * 1024;
    QByteArray text;
    if (filename.startsWith(":/")) {
        // A preset compiled into the program.
        QFile file(filename);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QString("Can't read the transfer function %1: %2").arg(filename, file.errorString()));
        // Asks for one byte more than the limit, so a file of exactly 4194304 bytes passes the
        // size check below, while a longer one is noticed without being read whole.
        text = file.read(maxBytes + 1);
    } else {
        // Only a regular file is opened, and the open never waits: a pipe
        // or a device is refused at once.
        std::string bytes;
        std::string problem;
        if (!tovikReadWholeFile(filename.toStdString(), maxBytes, bytes, problem)) {
            // The kind of failure is told by the start of the message, so this text and the
            // wording in tovikReadWholeFile must change together.
            if (problem.rfind("a file larger than", 0) == 0)
                return fail(QString("The transfer function %1 is refused: the file is too large").arg(filename));
            return fail(
                QString("Can't read the transfer function %1: %2").arg(filename, QString::fromStdString(problem)));
        }
        text = QByteArray::fromStdString(bytes);
    }
    if (text.size() > maxBytes)
        return fail(QString("The transfer function %1 is refused: the file is too large").arg(filename));

    tovikTransferCurves parsed;
    const QString error = tovikParseTransferText(text, parsed);
    if (!error.isEmpty())
        return fail(QString("The transfer function %1 is refused (%2); the curves are unchanged").arg(filename, error));
    m_lastError.clear();
    setCurves(parsed);
    return true;
}

// Returns the dialog without showing it; that is left to the caller. The chosen name goes straight
// to saveToFile or loadFromFile, whose bool result is dropped by the signal, so a failure is known
// only through what fail() records and shows.
QFileDialog* GradientEditor::createFileDialog(bool save, QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, save ? "Save transfer function" : "Open transfer function", QString(),
                                   "Transferfunctions *.tff");
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix("tff");
        connect(dialog, &QFileDialog::fileSelected, this, &GradientEditor::saveToFile);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        connect(dialog, &QFileDialog::fileSelected, this, &GradientEditor::loadFromFile);
    }
    return dialog;
}
