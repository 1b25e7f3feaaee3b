// The checkable tab widget: boxes, their names, checked positions and the
// clicks that check them.
#include "QCheckedTabWidget.h"

#include <QCheckBox>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Exercises a tab widget whose tabs can carry a check box, reading the result back as tab
// positions, counts and box state. Most cases start from a shown fixture with two checkable tabs
// and one plain tab, so boxed and boxless behaviour can be compared. Checks arrive either by
// simulated mouse clicks or through the setters, and both must show up in the same queries.
struct ThreeTabs {
    QCheckedTabWidget tabs;
    QWidget* study0 = new QWidget;
    QWidget* study1 = new QWidget;
    QWidget* reg = new QWidget;
    ThreeTabs()
    {
        tabs.addTab(study0, "MR");
        // Must follow addTab: for a page the widget does not hold, this call changes nothing.
        tabs.setTabCheckable(study0, true);
        tabs.addTab(study1, "MR");
        tabs.setTabCheckable(study1, true);
        tabs.addTab(reg, "Reg");
        tabs.resize(400, 300);
        tabs.show();
    }
    // Null when the tab has no button on its left or the button is not a check box.
    QCheckBox* box(int i) { return qobject_cast<QCheckBox*>(tabs.tabBar()->tabButton(i, QTabBar::LeftSide)); }
};
} // namespace

TEST(QCheckedTabWidget, BoxesSitAtTheLeftOfTheirTabsNamedAfterThePage)
{
    ThreeTabs t;
    ASSERT_NE(t.box(0), nullptr);
    ASSERT_NE(t.box(1), nullptr);
    // The pages were given no object name, so only the prefix remains and both boxes share it.
    EXPECT_EQ(t.box(0)->objectName(), "m_check_");
    EXPECT_EQ(t.box(1)->objectName(), "m_check_");
    EXPECT_EQ(t.box(2), nullptr);
    EXPECT_TRUE(t.tabs.isTabCheckable(t.study0));
    EXPECT_FALSE(t.tabs.isTabCheckable(t.reg));
}

TEST(QCheckedTabWidget, CheckedPositionsFollowTheBoxes)
{
    ThreeTabs t;
    EXPECT_TRUE(t.tabs.getCheckedTabs().isEmpty());
    QTest::mouseClick(t.box(1), Qt::LeftButton);
    EXPECT_EQ(t.tabs.getCheckedTabs(), QList<int>({1}));
    EXPECT_TRUE(t.tabs.isTabChecked(t.study1));
    t.tabs.setTabChecked(t.study0, true);
    EXPECT_EQ(t.tabs.getCheckedTabs(), QList<int>({0, 1}));
    EXPECT_EQ(t.tabs.countCheckedTabs(), 2);
    // The registration tab has no box: it is never checked.
    t.tabs.setTabChecked(t.reg, true);
    t.tabs.setCurrentIndex(2);
    t.tabs.setCurrentTabChecked(true);
    EXPECT_FALSE(t.tabs.isCurrentTabChecked());
    EXPECT_EQ(t.tabs.countCheckedTabs(), 2);
    // A second click toggles: box 0 was checked by the setter, so {0, 1} becomes {1}.
    QTest::mouseClick(t.box(0), Qt::LeftButton);
    EXPECT_EQ(t.tabs.getCheckedTabs(), QList<int>({1}));
}

TEST(QCheckedTabWidget, CountsCheckedTabsOfAText)
{
    ThreeTabs t;
    t.tabs.setTabText(1, "PT");
    t.tabs.setTabChecked(t.study0, true);
    // Only checked tabs count, so "PT" gives 0 until study1 is checked.
    EXPECT_EQ(t.tabs.countTabsWithText("MR"), 1);
    EXPECT_EQ(t.tabs.countTabsWithText("PT"), 0);
    t.tabs.setTabChecked(t.study1, true);
    EXPECT_EQ(t.tabs.countTabsWithText("PT"), 1);
    EXPECT_EQ(t.tabs.countTabsWithText("Reg"), 0);
}

TEST(QCheckedTabWidget, AnUncheckableTabHidesAndClearsItsBox)
{
    QCheckedTabWidget tabs;
    auto* page = new QWidget;
    page->setObjectName("page");
    tabs.addTab(page, "CT");
    // Even a false argument creates a box, unlike a tab that never got this call.
    tabs.setTabCheckable(page, false);
    // Shown first, so that an invisible box means it was itself hidden.
    tabs.show();
    auto* box = qobject_cast<QCheckBox*>(tabs.tabBar()->tabButton(0, QTabBar::LeftSide));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "m_check_page");
    EXPECT_FALSE(box->isVisible());
    tabs.setTabChecked(page, true);
    EXPECT_FALSE(tabs.isTabChecked(page));
    // A page of another widget changes nothing.
    QWidget stranger;
    tabs.setTabCheckable(&stranger, true);
    EXPECT_EQ(tabs.getCheckedTabs().size(), 0);
}
