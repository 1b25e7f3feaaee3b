#ifndef SHADEWIDGET_H
#define SHADEWIDGET_H
// One channel strip of the transfer-function editor: a shade image under a
// polyline of control points that the user edits with the mouse or by touch
// (HoverPoints). The height of the polyline over a column is the channel's
// value there: the top edge is full intensity, 95 % of the height and below
// is zero. Points are in the strip's pixels (see HoverPoints).

#include <QGradientStops>
#include <QImage>
#include <QLinearGradient>
#include <QPolygonF>
#include <QWidget>

class HoverPoints;

class ShadeWidget : public QWidget {
    Q_OBJECT
public:
    enum ShadeType { ShadeRed = 0, ShadeGreen = 1, ShadeBlue = 2, ShadeAlpha = 3 };

    // Starts with two points, the left end locked to the left edge and the
    // right end to the right edge.
    ShadeWidget(int shadeType, QWidget* parent);

    QSize sizeHint() const override { return QSize(150, 40); }

    // The shade pixel (ARGB) under the curve at column x; 0 outside the curve.
    QRgb sampleCurve(int x);
    // Builds the shade image when missing or of another size than the strip.
    void buildShade();
    const QImage& shade() const { return m_shadeImage; }

    // Alpha strip only: shows the colour ramp of the stops (made opaque)
    // under its curve.
    void setGradientStops(const QGradientStops& stops);

    QPolygonF getPoints() const;
    // Every point clamped into the strip and unlocked.
    void assignPoints(const QPolygonF& points);
    // As assignPoints, then the first point locked left and the last right.
    void setShadePoints(const QPolygonF& points);

    int shadeType() const { return m_shadeType; }
    HoverPoints* hoverPoints() const { return m_hoverPoints; }

signals:
    void colorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_shadeType;
    QImage m_shadeImage;
    HoverPoints* m_hoverPoints;
    QLinearGradient m_alphaGradient{0, 0, 0, 0};
};

#endif
