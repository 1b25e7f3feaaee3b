/*
 * Stacks two side-by-side splitters in a vertical one and hands each added view a frame and layout
 * in the next free place. The arrays and m_viewCount record the places used, while m_views lists
 * the views still to be repainted. After deleteViews the two differ: the list is empty, the count
 * unchanged.
 */
#include "QFrameContentWindow.h"

#include <QGLWidget>
#include <QGridLayout>
#include <QSplitter>
#include <QVBoxLayout>

QFrameContentWindow::QFrameContentWindow(QWidget* parent) : QFrame(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(1);
    grid->setContentsMargins(1, 1, 1, 1);
    m_splitter = new QSplitter(this);
    m_splitter->setStyleSheet("QSplitter::handle {\nimage:url(:/splitter_h.png)\n}");
    m_splitter->setOrientation(Qt::Vertical);
    m_splitterTop = new QSplitter(m_splitter);
    m_splitterTop->setStyleSheet("QSplitter::handle {\nimage:url(:/splitter_v.png)\n}");
    m_splitter->addWidget(m_splitterTop);
    m_splitterBottom = new QSplitter(m_splitter);
    m_splitterBottom->setStyleSheet("QSplitter::handle {\nimage:url(:/splitter_v.png)\n}");
    m_splitter->addWidget(m_splitterBottom);
    grid->addWidget(m_splitter);
}

// Views, frames, splitters and layouts belong to the widget tree.
QFrameContentWindow::~QFrameContentWindow() = default;

bool QFrameContentWindow::addView(QWidget* view)
{
    if (m_viewCount >= m_maxViews)
        return false;
    const int k = m_viewCount;
    m_layouts[k] = new QVBoxLayout;
    m_layouts[k]->setContentsMargins(1, 1, 1, 1);
    m_layouts[k]->addWidget(view);
    // Places 0 and 1 start the upper row and 2 and 3 the lower; the fifth view (k = 4) becomes the
    // upper row's third, the sixth (k = 5) the lower's.
    QSplitter* row = (k == 0 || k == 1 || k == 4) ? m_splitterTop : m_splitterBottom;
    m_frames[k] = new QFrame(row);
    // Setting the layout makes the view a child of this frame.
    m_frames[k]->setLayout(m_layouts[k]);
    row->addWidget(m_frames[k]);
    m_viewCount = k + 1;
    m_views.push_back(view);
    return true;
}

QFrame* QFrameContentWindow::getViewFrame(int k) const
{
    // Bounded by places used, so a frame is still returned after deleteViews.
    return (k >= 0 && k < m_viewCount) ? m_frames[k] : nullptr;
}

void QFrameContentWindow::updateViews()
{
    for (QWidget* view : m_views) {
        // Only GL views have a context to repaint in.
        if (auto* gl = qobject_cast<QGLWidget*>(view)) {
            gl->makeCurrent();
            gl->updateGL();
        }
    }
}

void QFrameContentWindow::deleteViews()
{
    // Deletion waits for the event loop, so the pointers remain valid throughout this loop.
    for (QWidget* view : m_views)
        view->deleteLater();
    // updateViews must not reach them any more; their places stay taken.
    m_views.clear();
}
