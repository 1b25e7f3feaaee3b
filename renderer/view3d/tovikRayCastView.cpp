/*
 * Turns widget events into rotation, zoom, pan or cursor picks and has the renderer draw the
 * result. m_view holds the view's matrices, and a change made there reaches the picture after
 * copyViewToRenderer has copied them and the frame is redrawn. A tool step therefore runs in a
 * fixed order: take over the shared state, apply the tool, copy, redraw, write the shared state.
 * The renderer may be null at any time, so the event handlers and slots check it before use.
 */
#include "tovikRayCastView.h"

#include "tovikControl.h"
#include "tovikRenderRayCast.h"
#include "tovikSaveWhole.h"
#include "tovikView3DGeometry.h"

#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <iostream>

// The refusal text is kept as a pointer, not copied, so it must live as long as the view; a string
// literal does.
tovikRayCastView::tovikRayCastView(int rendererType, const char* refusal, const QGLFormat& format, QWidget* parent,
                                   const QGLWidget* shareWidget, Qt::WindowFlags flags)
    : QWidgetOpenGL(format, parent, shareWidget, flags), m_rendererType(rendererType), m_refusal(refusal)
{
}

tovikRayCastView::~tovikRayCastView()
{
    // The renderer outlives the view, its GL objects do not.
    releaseRenderer();
}

void tovikRayCastView::acceptRenderer(tovikAbstractRender* renderer)
{
    // The type is compared before the cast because static_cast checks nothing at run time. Null is
    // refused like a wrong type, and either one also drops the renderer held before.
    if (renderer != nullptr && renderer->getType() == m_rendererType) {
        m_renderer = static_cast<tovikRenderRayCast*>(renderer);
        return;
    }
    m_renderer = nullptr;
    std::cerr << m_refusal << std::endl;
}

void tovikRayCastView::releaseRenderer()
{
    // m_renderer stays set after its GL objects are released; setRenderer replaces it in the next
    // step.
    releaseInContext([this]() {
        if (m_renderer != nullptr)
            m_renderer->release();
    });
}

void tovikRayCastView::setRenderer(tovikAbstractRender* renderer)
{
    // The old renderer has to be released before acceptRenderer overwrites the pointer to it.
    // Passing the current renderer again skips the release but still initialises it anew.
    if (renderer != m_renderer)
        releaseRenderer();
    acceptRenderer(renderer);
    // Without a valid GL context the renderer is just remembered and nothing is initialised here.
    if (m_renderer == nullptr || !isValid())
        return;
    makeCurrent();
    initializeGL();
}

bool tovikRayCastView::saveImageToFile(const QString& fileName, QString* reason)
{
    makeCurrent();
    return tovikSaveWhole::report(tovikSaveWhole::saveImage(grabFrameBuffer(false), fileName), reason);
}

// --- GL callbacks.

void tovikRayCastView::initializeScene()
{
    // The view is reset even when there is no renderer. With one, its matrices are copied before
    // initialize, so it starts from the reset view.
    m_view.reset();
    m_view.setMouseTool(tovikViewController3D::RotateTool);
    if (m_renderer == nullptr)
        return;
    makeCurrent();
    prepareRenderer();
    copyViewToRenderer();
    m_renderer->initialize();
    rendererInitialized();
}

void tovikRayCastView::resizeScene(int width, int height)
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->resize(width, height);
}

void tovikRayCastView::paintScene()
{
    if (m_renderer == nullptr)
        return;
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_renderer->render();
}

// --- Mouse and wheel.

void tovikRayCastView::pickAt(float x, float y, bool moving)
{
    // Raised before the checks below, so also when this view makes no pick itself. The press and
    // move handlers lower it first.
    tovikControl::pickFromDepthPending = true;
    if (m_renderer == nullptr || !(tovikControl::cursorOnSurface || tovikControl::temporalPointPicking))
        return;
    beforePick();
    makeCurrent();
    const int px = tovikView3DGeometry::roundToPixel(x), py = tovikView3DGeometry::roundToPixel(y);
    // A press asks the renderer directly, while a drag goes through the virtual moveCursor, which
    // a derived view can replace.
    const bool moved = moving ? moveCursor(px, py) : m_renderer->updateCursorFromMouse(px, py);
    updateGL();
    // A press reports its result either way, a drag just the changes: after a press on the
    // surface, moves over background, background and surface again report a miss, nothing and a
    // placement.
    if (moved) {
        // A miss said before is no longer true.
        if (!moving || m_missReported)
            emit statusMessage(tr("3D cursor placed on the surface under the pointer"));
        m_missReported = false;
        emit updateCursor();
        return;
    }
    // Said once per press: a drag over the background would repeat it.
    if (!moving || !m_missReported)
        emit statusMessage(tr("Nothing under the pointer: the cursor stays where it was"));
    m_missReported = true;
}

bool tovikRayCastView::moveCursor(int x, int y)
{
    return m_renderer->updateCursorFromMouse(x, y);
}

void tovikRayCastView::mousePressEvent(QMouseEvent* event)
{
    const float x = static_cast<float>(event->localPos().x()), y = static_cast<float>(event->localPos().y());
    tovikControl::pickFromDepthPending = false;
    // Cleared before pickAt, so each press starts its own round of messages.
    m_missReported = false;
    m_view.setLastMousePosition(x, y);
    emit lastFocus(0);
    if (event->buttons() == Qt::RightButton)
        pickAt(x, y, false);
}

void tovikRayCastView::mouseReleaseEvent(QMouseEvent*) { }

void tovikRayCastView::mouseMoveEvent(QMouseEvent* event)
{
    // Under X the window system sends a move with no button held to where a
    // press is about to come: only drags turn, zoom, pan, paint or pick.
    if (event->buttons() == Qt::NoButton)
        return;
    const float x = static_cast<float>(event->localPos().x()), y = static_cast<float>(event->localPos().y());
    tovikControl::pickFromDepthPending = false;
    // buttons() is the whole set held, so the right button together with another is not a pick and
    // goes on to the drag step below.
    if (event->buttons() == Qt::RightButton) {
        pickAt(x, y, true);
        return;
    }
    // Derived views see the drag even while points are being marked; just the tool step is held
    // back then.
    dragStep(event, x, y);
    if (!tovikControl::markPointsMode)
        applyMouseTool(x, y);
}

void tovikRayCastView::viewMoved()
{
    makeCurrent();
    updateGL();
}

void tovikRayCastView::applyMouseTool(float x, float y)
{
    if (m_renderer == nullptr)
        return;
    // Pulled first, so that the step builds on what another view wrote last and does not overwrite
    // it with older matrices.
    pullViewState();
    m_view.setPanScale(m_renderer->eyeUnitsPerPixel());
    // While the drag paints, applyTool is not called and the view keeps still.
    if (!mousePaints() && m_view.applyTool(x, y)) {
        copyViewToRenderer();
        viewMoved();
    }
    pushViewStateIfRegistered();
}

void tovikRayCastView::wheelEvent(QWheelEvent* event)
{
    if (m_renderer == nullptr)
        return;
    pullViewState();
    // Follows the pull, so it works on the zoom matrix just taken over.
    m_view.syncZoomWithMatrix();
    if (!tovikControl::paintMode) {
        // A wheel event that changes nothing ends here, without a redraw and without writing the
        // shared state.
        if (!m_view.wheelStep(event->angleDelta().y()))
            return;
        copyViewToRenderer();
        viewMoved();
    }
    pushViewStateIfRegistered();
}

// --- View state.

void tovikRayCastView::copyViewToRenderer()
{
    if (m_renderer == nullptr)
        return;
    m_renderer->m_rotationMatrix = m_view.getRotationMatrix();
    m_renderer->m_zoomMatrix = m_view.getZoomMatrix();
    m_renderer->m_panMatrix = m_view.getPanMatrix();
}

void tovikRayCastView::pushViewState()
{
    // The renderer's id goes with the state, which lets a view tell its own writing from
    // another's.
    if (m_renderer != nullptr)
        m_view.pushViewState(m_renderer->getId());
}

void tovikRayCastView::pullViewState()
{
    // Taking the shared state makes this view its owner, after which its
    // renderer no longer takes it by itself: hand it over here.
    if (m_renderer != nullptr && m_view.pullViewState(m_renderer->getId()))
        copyViewToRenderer();
}

void tovikRayCastView::pushViewStateIfRegistered()
{
    // Before the registration is done the view keeps its changes to itself.
    if (tovikControl::registrationDone)
        pushViewState();
}

// --- Slots of the tool panels.

void tovikRayCastView::setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools)
{
    m_view.setMouseTool(m_idButtomMenuMouseTools);
}

void tovikRayCastView::resetTransformationMouseTools()
{
    makeCurrent();
    m_view.reset();
    // The renderer holds copies, so without this the redraw would still use the matrices from
    // before the reset.
    copyViewToRenderer();
    pushViewStateIfRegistered();
    updateGL();
}

void tovikRayCastView::setFBOSize(int iSelected)
{
    makeCurrent();
    if (m_renderer != nullptr) {
        m_renderer->setFBOSize(iSelected);
        // The hook runs after the renderer has its new size and before the redraw, so what a
        // derived view adjusts there is in the next frame.
        fboSizeChanged();
    }
    updateGL();
}

void tovikRayCastView::setSteps(int numSteps)
{
    makeCurrent();
    // Stored as it comes, with no range check here.
    if (m_renderer != nullptr)
        m_renderer->m_steps = numSteps;
    updateGL();
}

void tovikRayCastView::setFixedLowSteps()
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->setFixedLowSteps();
    updateGL();
}

void tovikRayCastView::unsetFixedLowSteps()
{
    makeCurrent();
    if (m_renderer != nullptr)
        m_renderer->unsetFixedLowSteps();
    updateGL();
}

void tovikRayCastView::setClippingValues(float fXLeft, float fXRight, float fYBottom, float fYTop, float fZBack,
                                         float fZFront)
{
    makeCurrent();
    // Maps the slider range to cube coordinates: 0 gives -1, 0.25 gives -0.5 and 1 gives 1.
    auto cube = [](float v) { return 2.0f * v - 1.0f; };
    if (m_renderer != nullptr)
        m_renderer->setClippingValues(cube(fXLeft), cube(fXRight), cube(fYBottom), cube(fYTop), cube(fZBack),
                                      cube(fZFront));
    updateGL();
}
