// The view frame: where each of up to six views goes.
#include "QFrameContentWindow.h"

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
    frame.updateViews(); // plain widgets have no context: nothing to do
}
