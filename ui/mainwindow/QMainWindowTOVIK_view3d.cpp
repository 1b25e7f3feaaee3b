// The 3D view of each study tab: making it, its connections to the tools and
// to this window, and releasing it. A build without the 3D view widget shows
// a notice in its place and keeps an empty entry in m_views3D, so that the
// study is still seen in its three 2D views. Whether the widget is there is
// decided by __has_include, which a compiler cache in direct mode does not
// see change: a cached object of the other branch is only dropped when this
// file's text changes.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include <QButtonGroup>
#include <QLabel>

#if __has_include("QWidgetOpenGL3D.h")
#include "QWidgetOpenGL3D.h"
#include "tovikContext.h"
#define TOVIK_HAS_VIEW3D 1
#else
#define TOVIK_HAS_VIEW3D 0
#endif

#if TOVIK_HAS_VIEW3D

QWidget* QMainWindowTOVIK::createStudyView3D(tovikAbstractRender* renderer)
{
    QWidgetOpenGL3D* view = new QWidgetOpenGL3D(renderer, m_glFormat, this, m_context, Qt::WindowFlags());
    m_views3D.append(view);
    return view;
}

void QMainWindowTOVIK::connectStudyView3D(int index, StudyViewConnections group)
{
    QWidgetOpenGL3D* view = m_views3D.value(index);
    if (!view)
        return;
    switch (group) {
    case StudyViewConnections::Tools:
        connect(m_groupMouseTools3D, SIGNAL(buttonClicked(int)), view, SLOT(setIdButtomMenuMouseTools(int)));
        break;
    case StudyViewConnections::Rendering:
        connect(ui->m_comboBoxFBOSize, SIGNAL(activated(int)), view, SLOT(setFBOSize(int)));
        connect(ui->m_comboBoxSteps, SIGNAL(currentIndexChanged(int)), view, SLOT(setSteps(int)));
        for (QSlider* slider : {ui->m_sliderClipXLeft, ui->m_sliderClipXRight, ui->m_sliderClipYBottom,
                                ui->m_sliderClipYTop, ui->m_sliderClipZBack, ui->m_sliderClipZFront}) {
            connect(slider, SIGNAL(sliderPressed()), view, SLOT(setFixedLowSteps()));
            connect(slider, SIGNAL(sliderReleased()), view, SLOT(unsetFixedLowSteps()));
        }
        if (index == 0)
            connect(view, SIGNAL(releaseMouseOnWidget()), this, SLOT(releaseMousefromWidget()));
        break;
    case StudyViewConnections::Focus:
        connect(view, SIGNAL(lastFocus(int)), this, SLOT(lastFocusWidget(int)));
        break;
    case StudyViewConnections::Cursor:
        connect(view, SIGNAL(updateCursor()), this, SLOT(updateWindows2DInCurrentTab()));
        break;
    }
}

void QMainWindowTOVIK::deleteStudyViews3D()
{
    for (QWidgetOpenGL3D* view : m_views3D)
        delete view;
    m_views3D.clear();
}

#else

QWidget* QMainWindowTOVIK::createStudyView3D(tovikAbstractRender*)
{
    m_views3D.append(nullptr);
    QLabel* notice = new QLabel("This build has no 3D view.", this);
    notice->setAlignment(Qt::AlignCenter);
    // Share the frame evenly with the GL views, which ask for no size of their own.
    notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return notice;
}

void QMainWindowTOVIK::connectStudyView3D(int, StudyViewConnections) { }

void QMainWindowTOVIK::deleteStudyViews3D()
{
    m_views3D.clear();
}

#endif
