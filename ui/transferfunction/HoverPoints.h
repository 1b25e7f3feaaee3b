#ifndef HOVERPOINTS_H
#define HOVERPOINTS_H
// Point editing over any widget: installs itself as the widget's event
// filter, owns the list of control points and paints them over the widget.
//
// Points are in the widget's pixel coordinates (origin top left, double
// precision). Every point is kept inside the rectangle (0, 0, width, height)
// taken as a QRectF: the right edge is x = width and the bottom edge y = height.
//
// Mouse: a left press on a handle drags that point, a left press elsewhere
// adds a point there and drags it, a right press on an unlocked point removes
// it. Touch: each finger takes the nearest free point within 132 pixels.

#include <QBrush>
#include <QHash>
#include <QObject>
#include <QPen>
#include <QPolygonF>
#include <QSize>
#include <QSizeF>
#include <QVector>

class QWidget;

class HoverPoints : public QObject {
    Q_OBJECT
public:
    enum PointShape { ShapeCircle = 0, ShapeSquare = 1 };
    enum LockType { LockLeft = 1, LockRight = 2, LockTop = 4, LockBottom = 8 };
    enum SortType { SortNone = 0, SortByX = 1, SortByY = 2 };
    enum ConnectionType { ConnectNone = 0, ConnectLines = 1, ConnectCurves = 2 };

    // Becomes a child of widget and filters its events.
    HoverPoints(QWidget* widget, int shape);

    bool eventFilter(QObject* object, QEvent* event) override;

    // Paints the connection and the handles over the widget.
    void drawPoints();

    const QPolygonF& points() const { return m_points; }
    // Replaces the list: every point clamped into the widget, all unlocked;
    // emits pointsChanged.
    void assignPoints(const QPolygonF& newPoints);
    // Moves point index to position, clamped with that point's lock bits.
    void movePointTo(int index, const QPointF& position, bool emitUpdate);
    // Sorts by the sort type (locks move with their points; the dragged
    // point stays current) and emits pointsChanged.
    void emitPointsChanged();

    // Lock bits (LockType) of point index, which must exist.
    void setPointLock(int index, unsigned int lock) { m_locks[index] = lock; }
    unsigned int pointLock(int index) const { return m_locks.at(index); }

    void setSortType(int sortType) { m_sortType = sortType; }
    int sortType() const { return m_sortType; }
    void setConnectionType(int connectionType) { m_connectionType = connectionType; }
    int connectionType() const { return m_connectionType; }
    void setConnectionPen(const QPen& pen) { m_connectionPen = pen; }
    void setShapePen(const QPen& pen) { m_pointPen = pen; }
    void setShapeBrush(const QBrush& brush) { m_pointBrush = brush; }
    void setPointSize(const QSizeF& size) { m_pointSize = size; }
    QSizeF pointSize() const { return m_pointSize; }

    // Index of the point under a mouse drag, -1 for none.
    int currentIndex() const { return m_currentIndex; }
    bool isEnabled() const { return m_enabled; }

public slots:
    void setEnabled(bool enabled);
    void setDisabled(bool disabled) { setEnabled(!disabled); }

signals:
    void pointsChanged(const QPolygonF& points);

private:
    QRectF boundingRect() const;
    QRectF handleRect(const QPointF& centre) const;
    bool handleContains(const QPointF& centre, const QPointF& position) const;
    QPointF clamp(const QPointF& point, unsigned int lock) const;
    bool handleMousePress(QEvent* event);
    bool handleTouch(QEvent* event);

    QWidget* m_widget;
    QPolygonF m_points;
    int m_shape;
    int m_sortType = SortNone;
    int m_connectionType = ConnectCurves;
    QVector<unsigned int> m_locks;
    QSizeF m_pointSize{11, 11};
    int m_currentIndex = -1;
    bool m_enabled = true;
    QSize m_fittedSize; // widget size the points were last assigned or scaled in
    QHash<int, int> m_touchMap; // touch-point id -> index of the point it moves
    QPen m_pointPen;
    QBrush m_pointBrush;
    QPen m_connectionPen;
};

#endif
