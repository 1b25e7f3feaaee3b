// The view frame: where each of up to six views goes.
#include "QFrameContentWindow.h"

#include <QGLWidget>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {
// 0 for the upper row, 1 for the lower one, -1 when the view is elsewhere.
int rowOf(const QFrameContentWindow& frame, QWidget* view)
{
    QWidget* viewFrame = view->parentWidget();
    auto* row = viewFrame ? qobject_cast<QSplitter*>(viewFrame->parentWidget()) : nullptr;
    auto* outer = row ? qobject_cast<QSplitter*>(row->parentWidget()) : nullptr;
    if (!outer || outer->parentWidget() != &frame || outer->orientation() != Qt::Vertical)
        return -1;
    return outer->indexOf(row);
}

// A GL view that counts the repaints asked of it.
class CountingGLView : public QGLWidget {
public:
    int repaints = 0;
    void updateGL() override { ++repaints; }
};
} // namespace

TEST(QFrameContentWindow, LaysOutOneToSixViewsInTwoRows)
{
    QFrameContentWindow frame;
    const int expectedRow[6] = {0, 0, 1, 1, 0, 1};
    QWidget* views[6];
    for (int k = 0; k < 6; ++k) {
        views[k] = new QWidget;
        ASSERT_TRUE(frame.addView(views[k])) << k;
        EXPECT_EQ(rowOf(frame, views[k]), expectedRow[k]) << k;
        EXPECT_EQ(frame.getViewFrame(k), views[k]->parentWidget());
    }
    // Within a row, the views keep the order they came in: 3D, axial, then
    // the fifth view; sagittal, coronal, then the sixth.
    auto* top = qobject_cast<QSplitter*>(views[0]->parentWidget()->parentWidget());
    auto* bottom = qobject_cast<QSplitter*>(views[2]->parentWidget()->parentWidget());
    EXPECT_EQ(top->indexOf(views[4]->parentWidget()), 2);
    EXPECT_EQ(bottom->indexOf(views[5]->parentWidget()), 2);
    EXPECT_EQ(frame.getViews().size(), 6u);

    QWidget seventh;
    EXPECT_FALSE(frame.addView(&seventh));
    EXPECT_EQ(seventh.parentWidget(), nullptr);
    EXPECT_EQ(frame.getViews().size(), 6u);
}

// updateViews repaints each GL view once, at once, and passes over other
// widgets; views handed to deleteViews are no longer reached.
TEST(QFrameContentWindow, UpdateViewsRepaintsEveryGLViewOnceUntilTheViewsAreDeleted)
{
    QFrameContentWindow frame;
    auto* first = new CountingGLView;
    auto* plain = new QWidget;
    auto* second = new CountingGLView;
    ASSERT_TRUE(frame.addView(first));
    ASSERT_TRUE(frame.addView(plain));
    ASSERT_TRUE(frame.addView(second));
    frame.updateViews();
    EXPECT_EQ(first->repaints, 1);
    EXPECT_EQ(second->repaints, 1);
    frame.updateViews();
    EXPECT_EQ(first->repaints, 2);
    EXPECT_EQ(second->repaints, 2);

    frame.deleteViews();
    EXPECT_TRUE(frame.getViews().empty());
    // Deletion waits for the event loop; until then the views stay unasked.
    frame.updateViews();
    EXPECT_EQ(first->repaints, 2);
    EXPECT_EQ(second->repaints, 2);
    // Their places stay taken.
    QWidget late;
    for (int k = 3; k < QFrameContentWindow::kMaxViews; ++k)
        EXPECT_TRUE(frame.addView(new QWidget)) << k;
    EXPECT_FALSE(frame.addView(&late));
}
