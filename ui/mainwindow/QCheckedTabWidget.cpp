/*
 * Keeps two lists in step, the boxes and the checkable flags, both indexed by tab position. The
 * methods that take a page or use the current tab turn it into an index and go through three
 * bounds-checked helpers, so the -1 Qt gives for an unknown page or no current tab ends as false
 * or as no change. Checked state lives in the boxes alone, and the counts are derived from it.
 */
#include "QCheckedTabWidget.h"

#include <QCheckBox>
#include <QTabBar>

#include <iostream>

QCheckedTabWidget::QCheckedTabWidget(QWidget* parent) : QTabWidget(parent), m_tabBar(tabBar()) { }

// The boxes belong to the tab bar as its tab buttons.
QCheckedTabWidget::~QCheckedTabWidget() = default;

void QCheckedTabWidget::setTabCheckable(QWidget* page, bool checkable)
{
    const int i = indexOf(page);
    // Inserting past the lists would shift every later tab's box.
    if (i < 0 || i > m_checkBoxes.size())
        return;
    m_checkable.insert(i, checkable);
    m_tabBar = tabBar();
    m_checkBox = new QCheckBox;
    m_checkBox->setObjectName("m_check_" + page->objectName());
    m_checkBoxes.insert(i, m_checkBox);
    // The tab bar takes the box as its child here; until then it has no parent.
    m_tabBar->setTabButton(i, QTabBar::LeftSide, m_checkBox);
    if (checkable) {
        m_checkBox->show();
    } else {
        m_checkBox->hide();
        // getCheckedTabs reads the boxes without asking m_checkable, so a hidden box left checked
        // would still be counted.
        m_checkBox->setChecked(false);
    }
}

bool QCheckedTabWidget::isCheckableAt(int index) const
{
    // With two boxes, index 2 fails the size test before the list is read.
    return index >= 0 && index < m_checkable.size() && m_checkable[index];
}

bool QCheckedTabWidget::isCheckedAt(int index) const
{
    return index >= 0 && index < m_checkBoxes.size() && m_checkBoxes[index]->isChecked();
}

void QCheckedTabWidget::setCheckedAt(int index, bool checked)
{
    // The flag's bounds check covers m_checkBoxes too, as both lists grow together.
    if (isCheckableAt(index))
        m_checkBoxes[index]->setChecked(checked);
}

bool QCheckedTabWidget::isTabCheckable(QWidget* page) const
{
    return isCheckableAt(indexOf(page));
}

void QCheckedTabWidget::setTabChecked(QWidget* page, bool checked)
{
    setCheckedAt(indexOf(page), checked);
}

bool QCheckedTabWidget::isTabChecked(QWidget* page) const
{
    return isCheckedAt(indexOf(page));
}

void QCheckedTabWidget::setCurrentTabChecked(bool checked)
{
    setCheckedAt(currentIndex(), checked);
}

bool QCheckedTabWidget::isCurrentTabChecked() const
{
    return isCheckedAt(currentIndex());
}

QList<int> QCheckedTabWidget::getCheckedTabs() const
{
    QList<int> checked;
    for (int i = 0; i < m_checkBoxes.size(); ++i)
        if (m_checkBoxes[i]->isChecked())
            checked.append(i);
    return checked;
}

int QCheckedTabWidget::countCheckedTabs() const
{
    return getCheckedTabs().size();
}

int QCheckedTabWidget::countTabsWithText(const QString& text) const
{
    int count = 0;
    // Box positions serve directly as tab indices here.
    for (int i : getCheckedTabs())
        if (tabText(i) == text)
            ++count;
    return count;
}

void QCheckedTabWidget::openDicom()
{
    std::cout << "Open" << std::endl;
}
