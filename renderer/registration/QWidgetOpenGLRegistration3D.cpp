/*
 * Drives the first GL initialisation of a registration 3D view and passes its result on to the
 * linked 2D views. initializeRegistration forces that initialisation; once the renderer is ready,
 * rendererInitialized calls the linked views' slots. The listener is set on the renderer only
 * around this forced run.
 */
#include "QWidgetOpenGLRegistration3D.h"

#include "tovikRenderRegistration3D.h"

#include <QMetaObject>

#include <iostream>

QWidgetOpenGLRegistration3D::QWidgetOpenGLRegistration3D(tovikAbstractRender* renderer, const QGLFormat& format,
                                                         QWidget* parent, const QGLWidget* shareWidget,
                                                         Qt::WindowFlags flags)
    : tovikRayCastView(tovikRenderRegistration3D::kType,
                       "QWidgetOpenGLRegistration3D: Renderer is not a TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE!",
                       format, parent, shareWidget, flags)
{
    // Called here and not in the base constructor, where a virtual call would not yet reach this
    // class's overrides, such as prepareRenderer.
    acceptRenderer(renderer);
}

tovikRenderRegistration3D* QWidgetOpenGLRegistration3D::getRenderer() const
{
    return static_cast<tovikRenderRegistration3D*>(rayCastRenderer());
}

tovikRegistrationOutcome QWidgetOpenGLRegistration3D::initializeRegistration(RegistrationListener* listener)
{
    if (getRenderer() == nullptr) {
        tovikRegistrationOutcome none;
        none.message = "QWidgetOpenGLRegistration3D::initializeRegistration -> No registration renderer!";
        return none;
    }
    if (!getRenderer()->isInitialized()) {
        getRenderer()->setRegistrationListener(listener);
        makeCurrent();
        // Runs initializeGL once for this context: initializeScene, and so
        // the registration, happen here and not at the first show.
        glInit();
        // A context that could not be made leaves the renderer as it was.
        getRenderer()->setRegistrationListener(nullptr);
    }
    return getRenderer()->getRegistrationOutcome();
}

void QWidgetOpenGLRegistration3D::addLinkedView(QWidgetOpenGL* view)
{
    // The list keeps plain pointers without looking for duplicates: a view added twice is updated
    // twice, and each must outlive the updates.
    if (view != nullptr)
        m_linkedViews.append(view);
}

void QWidgetOpenGLRegistration3D::updateLinkedViews()
{
    // The slot is found by name because QWidgetOpenGL pointers are held; invokeMethod returns
    // false for a view without it, and the loop goes on. The direct connection finishes each
    // update before the next. A registration 2D view makes its own context current in the slot, so
    // GL work after this loop needs makeCurrent again.
    for (QWidgetOpenGL* view : m_linkedViews)
        if (!QMetaObject::invokeMethod(view, "updateRegistrationMatrix", Qt::DirectConnection))
            std::cerr << "QWidgetOpenGLRegistration3D::updateLinkedViews -> A linked view takes no registration "
                         "matrix!"
                      << std::endl;
}

// --- GL callbacks.

void QWidgetOpenGLRegistration3D::prepareRenderer()
{
    getRenderer()->setWidget(this);
}

void QWidgetOpenGLRegistration3D::rendererInitialized()
{
    updateLinkedViews();
}

// --- Slots.

void QWidgetOpenGLRegistration3D::setBlendingFactor(int weight)
{
    makeCurrent();
    if (getRenderer() != nullptr)
        getRenderer()->setBlendingFactor(static_cast<float>(weight) / 100.0f);
    updateGL();
}
