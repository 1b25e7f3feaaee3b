#ifndef QFRAMECONTENTWINDOW_H
#define QFRAMECONTENTWINDOW_H

// The frame of one tab: up to six views in two rows of splitters, each view
// in a frame of its own. Views 0, 1 and 4 go to the upper row, 2, 3 and 5 to
// the lower one: a study's 3D and axial views above, its sagittal and
// coronal views below.

#include <QFrame>

#include <vector>

class QSplitter;
class QVBoxLayout;

class QFrameContentWindow : public QFrame {
    Q_OBJECT

public:
    static constexpr int kMaxViews = 6;

    explicit QFrameContentWindow(QWidget* parent = nullptr);
    ~QFrameContentWindow() override;

    // Puts the view in the next place; false, with nothing changed, once six
    // views are held.
    bool addView(QWidget* view);
    // Repaints every GL view now, each with its own context current.
    void updateViews();
    // Schedules every view for deletion and forgets it (its place stays
    // taken).
    void deleteViews();

    const std::vector<QWidget*>& getViews() const { return m_views; }
    // The frame around view k (0 to 5), null while that place is empty.
    QFrame* getViewFrame(int k) const;

private:
    QFrame* m_frames[kMaxViews] = {};
    QSplitter* m_splitterTop;
    QSplitter* m_splitterBottom;
    QSplitter* m_splitter;
    QVBoxLayout* m_layouts[kMaxViews] = {};
    std::vector<QWidget*> m_views;
    int m_viewCount = 0;
    int m_maxViews = kMaxViews;
};

#endif
