/*
 * Shows one channel as a cached shade image with an editable curve on top. The HoverPoints child
 * holds the curve and draws it after paintEvent has run; its changes are passed on as
 * colorsChanged. The image depends on strip size and, for alpha, on the gradient, not on the
 * curve, so moving points does not rebuild it.
 */
#include "ShadeWidget.h"

#include "HoverPoints.h"
#include "tovikShadeSampling.h"

#include <QPainter>

ShadeWidget::ShadeWidget(int shadeType, QWidget* parent) : QWidget(parent), m_shadeType(shadeType)
{
    if (m_shadeType == ShadeAlpha) {
        // Checkerboard behind the translucent alpha shade.
        QPixmap pm(20, 20);
        QPainter pmp(&pm);
        pmp.fillRect(0, 0, 10, 10, Qt::lightGray);
        pmp.fillRect(10, 10, 10, 10, Qt::lightGray);
        pmp.fillRect(0, 10, 10, 10, Qt::darkGray);
        pmp.fillRect(10, 0, 10, 10, Qt::darkGray);
        pmp.end();
        QPalette pal = palette();
        pal.setBrush(backgroundRole(), QBrush(pm));
        setAutoFillBackground(true);
        setPalette(pal);
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QPolygonF points;
    points << QPointF(0, sizeHint().height()) << QPointF(sizeHint().width(), sizeHint().height() / 2);

    m_hoverPoints = new HoverPoints(this, HoverPoints::ShapeCircle);
    m_hoverPoints->setConnectionType(HoverPoints::ConnectLines);
    m_hoverPoints->assignPoints(points);
    // Locks come after assignPoints, which clears them all.
    m_hoverPoints->setPointLock(0, HoverPoints::LockLeft);
    m_hoverPoints->setPointLock(1, HoverPoints::LockRight);
    m_hoverPoints->setSortType(HoverPoints::SortByX);
    m_hoverPoints->emitPointsChanged();

    // Connected last, so setting up the initial points emits no colorsChanged.
    connect(m_hoverPoints, &HoverPoints::pointsChanged, this, &ShadeWidget::colorsChanged);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShadeWidget::buildShade()
{
    // An empty strip yields a null image, so the build is tried again on the next call.
    if (m_shadeImage.isNull() || m_shadeImage.size() != size())
        m_shadeImage = tovikBuildShadeImage(m_shadeType, size(), m_alphaGradient);
}

QRgb ShadeWidget::sampleCurve(int x)
{
    buildShade();
    return tovikSampleShade(m_shadeImage, m_hoverPoints->points(), x);
}

void ShadeWidget::setGradientStops(const QGradientStops& stops)
{
    if (m_shadeType != ShadeAlpha)
        return;
    m_alphaGradient = QLinearGradient(0, 0, width(), 0);
    for (const QGradientStop& stop : stops) {
        // The stop's own alpha is dropped because the vertical fade alone sets the transparency.
        const QColor c = stop.second;
        m_alphaGradient.setColorAt(stop.first, QColor(c.red(), c.green(), c.blue()));
    }
    // The size has not changed, so only discarding the image makes buildShade use the new
    // gradient.
    m_shadeImage = QImage();
    buildShade();
    update();
}

QPolygonF ShadeWidget::getPoints() const
{
    return m_hoverPoints->points();
}

void ShadeWidget::assignPoints(const QPolygonF& points)
{
    m_hoverPoints->assignPoints(points);
}

void ShadeWidget::setShadePoints(const QPolygonF& points)
{
    m_hoverPoints->assignPoints(points);
    if (!points.isEmpty()) {
        // assignPoints has already sorted the points by x, so index 0 is the leftmost. It has also
        // emitted its signal, so listeners run before these locks are set.
        m_hoverPoints->setPointLock(0, HoverPoints::LockLeft);
        m_hoverPoints->setPointLock(m_hoverPoints->points().size() - 1, HoverPoints::LockRight);
    }
    update();
}

void ShadeWidget::paintEvent(QPaintEvent*)
{
    buildShade();
    QPainter p(this);
    if (!m_shadeImage.isNull())
        p.drawImage(0, 0, m_shadeImage);
    p.setPen(QColor(146, 146, 146));
    // A one-pixel outline extends one pixel past the given size, hence the - 1.
    p.drawRect(0, 0, width() - 1, height() - 1);
}
