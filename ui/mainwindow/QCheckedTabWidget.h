#ifndef QCHECKEDTABWIDGET_H
#define QCHECKEDTABWIDGET_H

// The main window's tab widget of studies: a tab widget whose tabs can carry
// a check box at their left, with which the user marks the two studies to
// register. A tab that was never made checkable (the registration tab)
// counts as neither checkable nor checked.
//
// Positions are tab indices: the boxes are kept in the order of the tabs
// made checkable, which the main window makes in tab order from index 0.

#include <QList>
#include <QTabWidget>

class QCheckBox;
class QTabBar;

class QCheckedTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit QCheckedTabWidget(QWidget* parent = nullptr);
    ~QCheckedTabWidget() override;

    // Gives the page's tab a check box (named "m_check_" and the page's
    // object name), shown when checkable, hidden and unchecked otherwise.
    // A page that is not a tab of this widget is ignored.
    void setTabCheckable(QWidget* page, bool checkable);
    bool isTabCheckable(QWidget* page) const;
    // Sets the box of a checkable page; does nothing for any other page.
    void setTabChecked(QWidget* page, bool checked);
    bool isTabChecked(QWidget* page) const;
    void setCurrentTabChecked(bool checked);
    bool isCurrentTabChecked() const;
    // Positions of the checked boxes, ascending.
    QList<int> getCheckedTabs() const;
    int countCheckedTabs() const;
    // Checked tabs whose text is exactly text.
    int countTabsWithText(const QString& text) const;

public slots:
    void openDicom();

private:
    bool isCheckableAt(int index) const;
    bool isCheckedAt(int index) const;
    void setCheckedAt(int index, bool checked);

    QTabBar* m_tabBar;
    QCheckBox* m_checkBox = nullptr;
    QList<QCheckBox*> m_checkBoxes;
    QList<bool> m_checkable;
};

#endif
