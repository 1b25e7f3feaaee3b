#include "QWidgetOpenGLRegistration3D.h"

#include "tovikControl.h"
#include "tovikRenderRegistration3D.h"
#include "tovikSaveWhole.h"
#include "tovikView3DGeometry.h"

#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWheelEvent>

#include <iostream>

QWidgetOpenGLRegistration3D::QWidgetOpenGLRegistration3D(tovikAbstractRender* renderer, const QGLFormat& format,
                                                         QWidget* parent, const QGLWidget* shareWidget,
                                                         Qt::WindowFlags flags)
    : QWidgetOpenGL(format, parent, shareWidget, flags)
{
    acceptRenderer(renderer);
}

QWidgetOpenGLRegistration3D::~QWidgetOpenGLRegistration3D()
{
    // The renderer outlives the view, its GL objects do not.
    releaseRenderer();
}

void QWidgetOpenGLRegistration3D::releaseRenderer()
{
    releaseInContext([this]() {
        if (m_renderer != nullptr)
            m_renderer->release();
    });
}

void QWidgetOpenGLRegistration3D::acceptRenderer(tovikAbstractRender* renderer)
{
    if (renderer != nullptr && renderer->getType() == tovikRenderRegistration3D::kType) {
        m_renderer = static_cast<tovikRenderRegistration3D*>(renderer);
        return;
    }
    m_renderer = nullptr;
    std::cerr << "QWidgetOpenGLRegistration3D: Renderer is not a TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE!"
              << std::endl;
}

void QWidgetOpenGLRegistration3D::setRenderer(tovikAbstractRender* renderer)
{
    if (renderer != m_renderer)
        releaseRenderer();
    acceptRenderer(renderer);
    if (m_renderer == nullptr || !isValid())
        return;
    makeCurrent();
    initializeGL();
}

tovikRegistrationOutcome QWidgetOpenGLRegistration3D::initializeRegistration(RegistrationListener* listener)
{
    if (m_renderer == nullptr) {
        tovikRegistrationOutcome none;
        none.message = "QWidgetOpenGLRegistration3D::initializeRegistration -> No registration renderer!";
        return none;
    }
    if (!m_renderer->isInitialized()) {
        m_renderer->setRegistrationListener(listener);
        makeCurrent();
        // Runs initializeGL once for this context: initializeScene, and so
        // the registration, happen here and not at the first show.
        glInit();
        // A context that could not be made leaves the renderer as it was.
        m_renderer->setRegistrationListener(nullptr);
    }
    return m_renderer->getRegistrationOutcome();
}

void QWidgetOpenGLRegistration3D::addLinkedView(QWidgetOpenGL* view)
{
    if (view != nullptr)
        m_linkedViews.append(view);
}

void QWidgetOpenGLRegistration3D::updateLinkedViews()
{
    for (QWidgetOpenGL* view : m_linkedViews)
        if (!QMetaObject::invokeMethod(view, "updateRegistrationMatrix", Qt::DirectConnection))
            std::cerr << "QWidgetOpenGLRegistration3D::updateLinkedViews -> A linked view takes no registration "
                         "matrix!"
                      << std::endl;
}

// --- GL callbacks.

void QWidgetOpenGLRegistration3D::initializeScene()
{
    m_view.reset();
    m_view.setMouseTool(tovikViewController3D::RotateTool);
    if (m_renderer == nullptr)
        return;
    m_renderer->setWidget(this);
    makeCurrent();
    copyViewToRenderer();
    m_renderer->initialize();
    updateLinkedViews();
}

void QWidgetOpenGLRegistration3D::resizeScene(int width, int height)
{
    if (m_renderer == nullptr)
        return;
    makeCurrent();
    m_renderer->resize(width, height);
}

void QWidgetOpenGLRegistration3D::paintScene()
{
    if (m_renderer == nullptr)
        return;
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_renderer->render();
}

// --- Mouse and wheel.

void QWidgetOpenGLRegistration3D::pickAt(float x, float y)
{
    tovikControl::pickFromDepthPending = true;
    if (m_renderer == nullptr || !tovikControl::cursorOnSurface)
        return;
    makeCurrent();
    m_renderer->updateCursorFromMouse(tovikView3DGeometry::roundToPixel(x), tovikView3DGeometry::roundToPixel(y));
    updateGL();
    emit updateCursor();
}

void QWidgetOpenGLRegistration3D::mousePressEvent(QMouseEvent* event)
{
    const float x = static_cast<float>(event->localPos().x()), y = static_cast<float>(event->localPos().y());
    m_view.setLastMousePosition(x, y);
    emit lastFocus(0);
    tovikControl::pickFromDepthPending = false;
    if (event->buttons() == Qt::RightButton)
        pickAt(x, y);
}

void QWidgetOpenGLRegistration3D::mouseReleaseEvent(QMouseEvent*) { }

void QWidgetOpenGLRegistration3D::mouseMoveEvent(QMouseEvent* event)
{
    const float x = static_cast<float>(event->localPos().x()), y = static_cast<float>(event->localPos().y());
    tovikControl::pickFromDepthPending = false;
    if (event->buttons() == Qt::RightButton) {
        pickAt(x, y);
        return;
    }
    if (!tovikControl::markPointsMode)
        applyMouseTool(x, y);
}

void QWidgetOpenGLRegistration3D::applyMouseTool(float x, float y)
{
    if (m_renderer == nullptr)
        return;
    pullViewState();
    makeCurrent();
    if (m_view.applyTool(x, y)) {
        copyViewToRenderer();
        updateGL();
    }
    if (tovikControl::registrationDone)
        pushViewState();
}

void QWidgetOpenGLRegistration3D::wheelEvent(QWheelEvent* event)
{
    if (m_renderer == nullptr)
        return;
    pullViewState();
    m_view.syncZoomWithMatrix();
    if (!tovikControl::paintMode) {
        if (!m_view.wheelStep(event->angleDelta().y()))
            return;
        copyViewToRenderer();
        makeCurrent();
        updateGL();
    }
    if (tovikControl::registrationDone)
        pushViewState();
}

// --- View state.

void QWidgetOpenGLRegistration3D::copyViewToRenderer()
{
    if (m_renderer == nullptr)
        return;
    m_renderer->rotationMatrix = m_view.getRotationMatrix();
    m_renderer->zoomMatrix = m_view.getZoomMatrix();
    m_renderer->panMatrix = m_view.getPanMatrix();
}

void QWidgetOpenGLRegistration3D::pushViewState()
{
    if (m_renderer != nullptr)
        m_view.pushViewState(m_renderer->getId());
}

void QWidgetOpenGLRegistration3D::pullViewState()
{
    // Taking the shared state makes this view its owner, after which the
    // renderer no longer takes it by itself: hand it over here.
    if (m_renderer != nullptr && m_view.pullViewState(m_renderer->getId()))
        copyViewToRenderer();
}

// --- Slots.

void QWidgetOpenGLRegistration3D::setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools)
{
    m_view.setMouseTool(m_idButtomMenuMouseTools);
}

void QWidgetOpenGLRegistration3D::resetTransformationMouseTools()
{
    makeCurrent();
    m_view.reset();
    copyViewToRenderer();
    if (tovikControl::registrationDone)
        pushViewState();
    updateGL();
}

void QWidgetOpenGLRegistration3D::setBlendingFactor(int weight)
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->setBlendingFactor(static_cast<float>(weight) / 100.0f);
    updateGL();
}

void QWidgetOpenGLRegistration3D::setFBOSize(int iSelected)
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->setFBOSize(iSelected);
    updateGL();
}

void QWidgetOpenGLRegistration3D::setSteps(int iSteps)
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->steps = iSteps;
    updateGL();
}

void QWidgetOpenGLRegistration3D::setFixedLowSteps()
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->setFixedLowSteps();
    updateGL();
}

void QWidgetOpenGLRegistration3D::unsetFixedLowSteps()
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->unsetFixedLowSteps();
    updateGL();
}

void QWidgetOpenGLRegistration3D::setClippingValues(float fXLeft, float fXRight, float fYBottom, float fYTop,
                                                    float fZBack, float fZFront)
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->setClippingValues(2 * fXLeft - 1, 2 * fXRight - 1, 2 * fYBottom - 1, 2 * fYTop - 1, 2 * fZBack - 1,
                                      2 * fZFront - 1);
    updateGL();
}

bool QWidgetOpenGLRegistration3D::saveImageToFile(const QString& filename, QString* reason)
{
    makeCurrent();
    return tovikSaveWhole::report(tovikSaveWhole::saveImage(grabFrameBuffer(false), filename), reason);
}
