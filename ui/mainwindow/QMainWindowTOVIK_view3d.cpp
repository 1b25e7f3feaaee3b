// The 3D view of each study tab: making it, its connections to the tools and
// to this window, and releasing it.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include <QButtonGroup>

#include "QWidgetOpenGL3D.h"
#include "tovikContext.h"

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
        // Drags draw the ray cast at a reduced size and the view refines
        // when the mouse stops; the resolution box sets the size at rest.
        view->setEnableProgressiveRefinement(true);
        connect(ui->m_comboBoxFBOSize, SIGNAL(activated(int)), view, SLOT(setFBOSize(int)));
        connect(ui->m_comboBoxSteps, SIGNAL(currentIndexChanged(int)), view, SLOT(setSteps(int)));
        for (QSlider* slider : {ui->m_sliderClipXLeft, ui->m_sliderClipXRight, ui->m_sliderClipYBottom,
                                ui->m_sliderClipYTop, ui->m_sliderClipZBack, ui->m_sliderClipZFront}) {
            connect(slider, SIGNAL(sliderPressed()), view, SLOT(setFixedLowSteps()));
            connect(slider, SIGNAL(sliderReleased()), view, SLOT(unsetFixedLowSteps()));
        }
        if (index == 0)
            connect(view, SIGNAL(releaseMouseOnWidget()), this, SLOT(releaseMousefromWidget()));
        connect(view, &QWidgetOpenGL3D::statusMessage, this, &QMainWindowTOVIK::setStatus);
        break;
    case StudyViewConnections::Focus:
        connect(view, SIGNAL(lastFocus(int)), this, SLOT(lastFocusWidget(int)));
        break;
    case StudyViewConnections::Cursor:
        connect(view, SIGNAL(updateCursor()), this, SLOT(updateWindows2DInCurrentTab()));
        // A pick on the surface moves the slices: the sliders follow.
        connect(view, SIGNAL(updateCursor()), this, SLOT(updateValueSliderfromCursor2D()));
        break;
    }
}

void QMainWindowTOVIK::deleteStudyViews3D()
{
    for (QWidgetOpenGL3D* view : m_views3D)
        delete view;
    m_views3D.clear();
}
