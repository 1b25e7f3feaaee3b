#include "HoverPoints.h"
#include "ShadeWidget.h"

#include <QSignalSpy>
#include <QTest>
#include <QTouchDevice>

#include <gtest/gtest.h>

namespace {

QPolygonF poly(const QVector<QPointF>& points)
{
    return QPolygonF(points);
}

// QTest moves the cursor instead of sending a move event: send one.
void dragTo(QWidget* widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

struct Strip {
    ShadeWidget widget{ShadeWidget::ShadeRed, nullptr};
    Strip()
    {
        widget.resize(200, 40);
        widget.show();
        EXPECT_EQ(widget.size(), QSize(200, 40));
    }
    HoverPoints* hover() { return widget.hoverPoints(); }
    QPolygonF points() { return widget.getPoints(); }
};

} // namespace

TEST(HoverPoints, NewStripHasLockedEndsThatRightClicksKeep)
{
    Strip s;
    const QPolygonF start = s.points();
    ASSERT_EQ(start.size(), 2);
    EXPECT_EQ(start[0].x(), 0);
    EXPECT_EQ(start[1].x(), 200);

    QSignalSpy changed(&s.widget, &ShadeWidget::colorsChanged);
    QTest::mousePress(&s.widget, Qt::RightButton, {}, start[0].toPoint() + QPoint(1, -1));
    QTest::mousePress(&s.widget, Qt::RightButton, {}, start[1].toPoint() + QPoint(-1, -1));
    EXPECT_EQ(changed.count(), 2); // emitted although nothing was removed
    EXPECT_EQ(s.points(), start);

    // A locked end only slides along its edge.
    QTest::mousePress(&s.widget, Qt::LeftButton, {}, start[1].toPoint() + QPoint(-1, -1));
    dragTo(&s.widget, QPoint(120, 15));
    QTest::mouseRelease(&s.widget, Qt::LeftButton, {}, QPoint(120, 15));
    EXPECT_EQ(s.points()[1], QPointF(200, 15));
}

TEST(HoverPoints, LeftPressAddsOrGrabsAndDragsClampIntoTheStrip)
{
    Strip s;
    s.widget.assignPoints(poly({QPointF(0, 40), QPointF(100, 20), QPointF(200, 0)}));

    // Inside a handle: the point is grabbed, none added.
    QTest::mousePress(&s.widget, Qt::LeftButton, {}, QPoint(102, 22));
    EXPECT_EQ(s.hover()->currentIndex(), 1);
    EXPECT_EQ(s.points().size(), 3);
    dragTo(&s.widget, QPoint(150, -30));
    EXPECT_EQ(s.points()[1], QPointF(150, 0));
    dragTo(&s.widget, QPoint(260, 75));
    EXPECT_EQ(s.points()[1], QPointF(200, 40)); // right and bottom edges are width and height
    dragTo(&s.widget, QPoint(-10, 30));
    EXPECT_EQ(s.points()[0], QPointF(0, 40)); // sorted back in front of the old first point
    EXPECT_EQ(s.points()[1], QPointF(0, 30));
    EXPECT_EQ(s.hover()->currentIndex(), 1);
    QTest::mouseRelease(&s.widget, Qt::LeftButton, {}, QPoint(1, 30));
    EXPECT_EQ(s.hover()->currentIndex(), -1);

    // Elsewhere: a new point, sorted into place and dragged.
    QTest::mousePress(&s.widget, Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_EQ(s.points().size(), 4);
    EXPECT_EQ(s.points()[2], QPointF(60, 10));
    EXPECT_EQ(s.hover()->currentIndex(), 2);
    dragTo(&s.widget, QPoint(70, 12));
    QTest::mouseRelease(&s.widget, Qt::LeftButton, {}, QPoint(70, 12));
    EXPECT_EQ(s.points()[2], QPointF(70, 12));

    // Right press on an unlocked point removes it; elsewhere nothing.
    QTest::mousePress(&s.widget, Qt::RightButton, {}, QPoint(70, 12));
    EXPECT_EQ(s.points(), poly({QPointF(0, 40), QPointF(0, 30), QPointF(200, 0)}));
    QTest::mousePress(&s.widget, Qt::RightButton, {}, QPoint(120, 20));
    EXPECT_EQ(s.points().size(), 3);
}

TEST(HoverPoints, PointAddedRightOfAllOthersIsSortedToTheEndAndStaysCurrent)
{
    Strip s;
    s.widget.assignPoints(poly({QPointF(0, 40), QPointF(100, 20)}));
    QTest::mousePress(&s.widget, Qt::LeftButton, {}, QPoint(150, 10));
    ASSERT_EQ(s.points().size(), 3);
    EXPECT_EQ(s.points()[2], QPointF(150, 10));
    EXPECT_EQ(s.hover()->currentIndex(), 2);
    dragTo(&s.widget, QPoint(180, 5));
    EXPECT_EQ(s.points()[2], QPointF(180, 5));
    EXPECT_EQ(s.hover()->pointLock(2), 0u);
}

TEST(HoverPoints, ResizeScalesThePointsFromTheSizeTheyWereSetIn)
{
    Strip s;
    s.widget.assignPoints(poly({QPointF(0, 40), QPointF(50, 10), QPointF(200, 0)}));
    s.widget.resize(400, 40);
    EXPECT_EQ(s.points(), poly({QPointF(0, 40), QPointF(100, 10), QPointF(400, 0)}));

    // An empty size is not followed, so the curve survives it.
    s.widget.resize(0, 40);
    s.widget.resize(400, 40);
    EXPECT_EQ(s.points(), poly({QPointF(0, 40), QPointF(100, 10), QPointF(400, 0)}));

    // Points set before the strip is shown follow its first size.
    ShadeWidget hidden(ShadeWidget::ShadeGreen, nullptr);
    hidden.resize(100, 20);
    hidden.assignPoints(poly({QPointF(0, 20), QPointF(50, 10), QPointF(100, 0)}));
    hidden.resize(300, 40);
    hidden.show();
    EXPECT_EQ(hidden.getPoints(), poly({QPointF(0, 40), QPointF(150, 20), QPointF(300, 0)}));
}

TEST(HoverPoints, TouchTakesNearPointsAndReleasesTheStrip)
{
    Strip s;
    QTouchDevice* device = QTest::createTouchDevice();
    s.widget.assignPoints(poly({QPointF(0, 40), QPointF(10, 20), QPointF(20, 0)}));

    // Farther than 132 pixels from every point: no point moves (the ignored
    // touch reaches the strip as a mouse press instead, which adds one).
    QTest::touchEvent(&s.widget, device).press(0, QPoint(190, 20), &s.widget);
    QTest::touchEvent(&s.widget, device).release(0, QPoint(190, 20), &s.widget);
    const QPolygonF after = s.points();
    ASSERT_GE(after.size(), 3);
    EXPECT_EQ(after.mid(0, 3), poly({QPointF(0, 40), QPointF(10, 20), QPointF(20, 0)}));

    // A finger takes the nearest point and carries it.
    QTest::touchEvent(&s.widget, device).press(0, QPoint(30, 5), &s.widget);
    EXPECT_EQ(s.points()[2], QPointF(30, 5));
    QTest::touchEvent(&s.widget, device).move(0, QPoint(60, 8), &s.widget);
    EXPECT_EQ(s.points()[2], QPointF(60, 8));
    QTest::touchEvent(&s.widget, device).release(0, QPoint(70, 9), &s.widget);
    EXPECT_EQ(s.points()[2], QPointF(70, 9));

    // Once the finger is up, the mouse edits the strip again.
    const int before = s.points().size();
    QTest::mousePress(&s.widget, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(s.points().size(), before + 1);
}
