/*
 * Takes over a widget's mouse, touch, resize and paint events to edit a list of control points
 * drawn on top of that widget. eventFilter picks the handler; drags and scaling go through
 * movePointTo, which clamps with the point's locks, and list changes end in emitPointsChanged,
 * which sorts and notifies. m_points and m_locks are parallel lists and must be changed together,
 * index for index. m_currentIndex and m_touchMap hold indexes into them as well, and while a
 * finger holds a point the mouse is ignored.
 */
#include "HoverPoints.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numeric>

HoverPoints::HoverPoints(QWidget* widget, int shape)
    : QObject(widget),
      m_widget(widget),
      m_shape(shape),
      m_pointPen(QColor(255, 255, 255, 191), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
      m_pointBrush(QColor(191, 191, 191, 127)),
      m_connectionPen(QColor(255, 255, 255, 127), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
{
    widget->installEventFilter(this);
    // Qt sends touch events only to widgets with this attribute; without it handleTouch would not
    // run.
    widget->setAttribute(Qt::WA_AcceptTouchEvents);
    // Every emitted change schedules a repaint, so the handlers need not call update themselves.
    connect(this, &HoverPoints::pointsChanged, widget, QOverload<>::of(&QWidget::update));
}

void HoverPoints::setEnabled(bool enabled)
{
    // While disabled, eventFilter passes on everything, Paint included, so the repaint makes
    // handles and connection disappear or return.
    if (m_enabled != enabled) {
        m_enabled = enabled;
        m_widget->update();
    }
}

QRectF HoverPoints::boundingRect() const
{
    return QRectF(m_widget->rect());
}

QRectF HoverPoints::handleRect(const QPointF& centre) const
{
    const double w = m_pointSize.width();
    const double h = m_pointSize.height();
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

bool HoverPoints::handleContains(const QPointF& centre, const QPointF& position) const
{
    // Tests the drawn shape, not its box: with 11 x 11 circles a click 5 right of and 5 below the
    // centre is inside the box but misses, being about 7.1 from the centre with a radius of 5.5.
    QPainterPath path;
    if (m_shape == ShapeCircle)
        path.addEllipse(handleRect(centre));
    else
        path.addRect(handleRect(centre));
    return path.contains(position);
}

// Each axis is handled on its own, so a locked point can still slide along its edge: with
// LockLeft, a move to (30, 10) ends at (0, 10).
QPointF HoverPoints::clamp(const QPointF& point, unsigned int lock) const
{
    const QRectF bounds = boundingRect();
    QPointF p = point;
    if (p.x() < bounds.left() || (lock & LockLeft))
        p.setX(bounds.left());
    else if (p.x() > bounds.right() || (lock & LockRight))
        p.setX(bounds.right());
    if (p.y() < bounds.top() || (lock & LockTop))
        p.setY(bounds.top());
    else if (p.y() > bounds.bottom() || (lock & LockBottom))
        p.setY(bounds.bottom());
    return p;
}

bool HoverPoints::handleMousePress(QEvent* event)
{
    // Swallowed while a finger holds a point, since adding or removing points here would shift the
    // indexes kept in m_touchMap.
    if (!m_touchMap.isEmpty())
        return true;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPointF clickPos(me->pos());
    int index = -1;
    for (int i = 0; i < m_points.size(); ++i) {
        // Where handles overlap, the lowest index wins.
        if (handleContains(m_points.at(i), clickPos)) {
            index = i;
            break;
        }
    }

    if (me->button() == Qt::LeftButton) {
        if (index == -1) {
            // Stays 0 when no point lies beyond the click; the sort in emitPointsChanged then puts
            // the point in place and m_currentIndex follows. With x values 0 and 100, a click at
            // 120 gives 120, 0, 100, sorted to 0, 100, 120, and the current index goes from 0 to
            // 2.
            int pos = 0;
            if (m_sortType == SortByX) {
                for (int i = 0; i < m_points.size(); ++i)
                    if (m_points.at(i).x() > clickPos.x()) {
                        pos = i;
                        break;
                    }
            } else if (m_sortType == SortByY) {
                for (int i = 0; i < m_points.size(); ++i)
                    if (m_points.at(i).y() > clickPos.y()) {
                        pos = i;
                        break;
                    }
            }
            m_points.insert(pos, clickPos);
            m_locks.insert(pos, 0);
            m_currentIndex = pos;
            emitPointsChanged();
        } else {
            m_currentIndex = index;
        }
        return true;
    }
    if (me->button() == Qt::RightButton && index >= 0) {
        // A locked point stays in the list, yet the press is still consumed and the signal
        // emitted.
        if (m_locks.at(index) == 0) {
            m_locks.remove(index);
            m_points.remove(index);
            // Removal moves later points down by one, so a drag of point 2 continues as point 1
            // after point 1 is removed.
            if (m_currentIndex == index)
                m_currentIndex = -1;
            else if (m_currentIndex > index)
                --m_currentIndex;
        }
        emitPointsChanged();
        return true;
    }
    return false;
}

bool HoverPoints::handleTouch(QEvent* event)
{
    auto* te = static_cast<QTouchEvent*>(event);
    // The reach grows with the handle: 12 * 11 = 132 pixels at the default size.
    const double grabRadius = 12 * std::max(m_pointSize.width(), m_pointSize.height());
    for (const QTouchEvent::TouchPoint& touch : te->touchPoints()) {
        const int id = touch.id();
        switch (touch.state()) {
        case Qt::TouchPointPressed: {
            const QList<int> active = m_touchMap.values();
            int chosen = -1;
            // With two points and one already held, the second finger takes the other point at any
            // distance, so both ends can be moved together.
            if (m_points.size() == 2 && active.size() == 1) {
                chosen = active.contains(0) ? 1 : 0;
            } else {
                double chosenDistance = 0;
                for (int i = 0; i < m_points.size(); ++i) {
                    if (active.contains(i))
                        continue;
                    const QPointF delta = m_points.at(i) - touch.pos();
                    const double d = std::hypot(delta.x(), delta.y());
                    // The first candidate must lie within the grab radius; later ones need only be
                    // nearer than the best so far.
                    if ((chosen == -1 && d < grabRadius) || (chosen != -1 && d < chosenDistance)) {
                        chosen = i;
                        chosenDistance = d;
                    }
                }
            }
            if (chosen != -1) {
                m_touchMap.insert(id, chosen);
                movePointTo(chosen, touch.pos(), true);
            }
            break;
        }
        case Qt::TouchPointMoved: {
            const int index = m_touchMap.value(id, -1);
            if (index >= 0)
                movePointTo(index, touch.pos(), true);
            break;
        }
        case Qt::TouchPointReleased: {
            const auto it = m_touchMap.find(id);
            if (it != m_touchMap.end()) {
                // The final position is applied before the finger is forgotten.
                movePointTo(it.value(), touch.pos(), true);
                m_touchMap.erase(it);
            }
            break;
        }
        default:
            break;
        }
    }
    // Once no finger holds a point, the event is left to the widget and the mouse handlers work
    // again.
    if (m_touchMap.isEmpty()) {
        event->ignore();
        return false;
    }
    return true;
}

bool HoverPoints::eventFilter(QObject* object, QEvent* event)
{
    if (object != m_widget || !m_enabled)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return handleMousePress(event);

    case QEvent::MouseButtonRelease:
        if (!m_touchMap.isEmpty())
            return true;
        m_currentIndex = -1;
        return false;

    case QEvent::MouseMove:
        if (!m_touchMap.isEmpty())
            return true;
        if (m_currentIndex >= 0) {
            const QPointF p = static_cast<QMouseEvent*>(event)->localPos();
            // Drags snap to whole pixels, whereas touch keeps its fractions.
            movePointTo(m_currentIndex, QPointF(qRound(p.x()), qRound(p.y())), true);
        }
        return false;

    case QEvent::Paint: {
        // Let the widget paint itself first (this filter must let that
        // delivery through), then draw the points over it.
        QWidget* widget = m_widget;
        // With m_widget null, the nested call of this filter fails its first test and returns
        // false, which prevents endless recursion. The pointer must be restored before drawPoints,
        // which paints on it.
        m_widget = nullptr;
        QApplication::sendEvent(object, event);
        m_widget = widget;
        drawPoints();
        return true;
    }

    case QEvent::Resize: {
        // Scale from the size the points were last fitted to, not from the
        // event's old size: Qt reports no old size (-1 x -1) on a widget's
        // first resize, so curves set before the strip was shown would stay
        // in its default frame. Resizes to an empty widget are not followed
        // (the curve would collapse), and points fitted to an empty widget
        // are not scaled.
        const QSize newSize = static_cast<QResizeEvent*>(event)->size();
        if (newSize.width() <= 0 || newSize.height() <= 0)
            return false;
        const QSize fitted = m_fittedSize;
        // Recorded even when nothing is scaled, so the first non-empty size becomes the reference
        // for the next resize.
        m_fittedSize = newSize;
        if (fitted.width() <= 0 || fitted.height() <= 0 || fitted == newSize)
            return false;
        // From 150 x 40 to 300 x 80 both factors are 2, and a point at (75, 20) moves to (150,
        // 40).
        const double sx = double(newSize.width()) / fitted.width();
        const double sy = double(newSize.height()) / fitted.height();
        for (int i = 0; i < m_points.size(); ++i) {
            const QPointF p = m_points.at(i);
            // No signal per point: emitting sorts the list, which could reorder it in the middle
            // of this loop, and listeners would see a half-scaled curve.
            movePointTo(i, QPointF(p.x() * sx, p.y() * sy), false);
        }
        emitPointsChanged();
        return false;
    }

    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        return handleTouch(event);

    case QEvent::TouchEnd:
        // The last finger's release arrives here; forgetting it would leave
        // the touch map busy and the strip deaf to the mouse.
        return handleTouch(event);

    case QEvent::TouchCancel:
        m_touchMap.clear();
        return false;

    default:
        return false;
    }
}

void HoverPoints::drawPoints()
{
    QPainter p(m_widget);
    p.setRenderHint(QPainter::Antialiasing);

    if (m_connectionPen.style() != Qt::NoPen && m_connectionType != ConnectNone && !m_points.isEmpty()) {
        p.setPen(m_connectionPen);
        if (m_connectionType == ConnectCurves) {
            QPainterPath path;
            path.moveTo(m_points.at(0));
            for (int i = 1; i < m_points.size(); ++i) {
                const QPointF p1 = m_points.at(i - 1);
                const QPointF p2 = m_points.at(i);
                // Both control points sit at the middle x, each at the height of its own end, so
                // the curve leaves and enters every point horizontally.
                const double midX = p1.x() + (p2.x() - p1.x()) / 2;
                path.cubicTo(midX, p1.y(), midX, p2.y(), p2.x(), p2.y());
            }
            p.drawPath(path);
        } else {
            p.drawPolyline(m_points);
        }
    }

    p.setPen(m_pointPen);
    p.setBrush(m_pointBrush);
    for (const QPointF& point : m_points) {
        const QRectF bounds = handleRect(point);
        if (m_shape == ShapeCircle)
            p.drawEllipse(bounds);
        else
            p.drawRect(bounds);
    }
}

void HoverPoints::assignPoints(const QPolygonF& newPoints)
{
    // With another number of points the held indexes may no longer exist, so the fingers let go.
    if (newPoints.size() != m_points.size())
        m_touchMap.clear();
    m_points.clear();
    for (const QPointF& point : newPoints)
        m_points << clamp(point, 0);
    m_locks.fill(0, m_points.size());
    // The new points are in pixels of the present size, so the next resize must scale from here.
    m_fittedSize = m_widget->size();
    emitPointsChanged();
}

void HoverPoints::movePointTo(int index, const QPointF& position, bool emitUpdate)
{
    // A drag or a finger may outlive its point (removed or reassigned).
    if (index < 0 || index >= m_points.size())
        return;
    m_points[index] = clamp(position, m_locks.at(index));
    if (emitUpdate)
        emitPointsChanged();
}

void HoverPoints::emitPointsChanged()
{
    if (m_sortType == SortByX || m_sortType == SortByY) {
        // Sort a permutation so that each point keeps its own lock bits and
        // the dragged point stays current; equal keys keep their order.
        QVector<int> order(m_points.size());
        // order[i] is the old index of the point that goes to place i; m_points stays untouched
        // until the loop below has copied everything.
        std::iota(order.begin(), order.end(), 0);
        const bool byX = m_sortType == SortByX;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return byX ? m_points.at(a).x() < m_points.at(b).x() : m_points.at(a).y() < m_points.at(b).y();
        });
        QPolygonF points(m_points.size());
        QVector<unsigned int> locks(m_points.size());
        // Remains -1 if m_currentIndex no longer names a point, which ends the drag.
        int current = -1;
        for (int i = 0; i < order.size(); ++i) {
            points[i] = m_points.at(order.at(i));
            locks[i] = m_locks.at(order.at(i));
            if (order.at(i) == m_currentIndex)
                current = i;
        }
        m_points = points;
        m_locks = locks;
        if (m_currentIndex != -1)
            m_currentIndex = current;
    }
    emit pointsChanged(m_points);
}
