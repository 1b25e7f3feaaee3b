#ifndef TOVIKRAYCASTVIEW_H
#define TOVIKRAYCASTVIEW_H

// Base of the 3D view widgets, the study's (QWidgetOpenGL3D) and the
// registration's (QWidgetOpenGLRegistration3D): a view that shows the ray
// cast of its renderer (a tovikRenderRayCast of one renderer type, not
// owned; its GL objects are released when the view goes or takes another
// renderer) and turns mouse and wheel input into rotation, zoom and pan or
// into picks of the shared 3D cursor on the visible surface.
//
// Mouse positions are widget pixels, origin top-left, y down. Tools: -2
// rotate, -3 zoom, -4 pan (the main window's tool buttons), any other value
// none. The right button picks the cursor (tovikControl::cursorOnSurface,
// or while the temporal points are picked); a ray that meets nothing leaves
// it where it was;
// a left drag applies the tool unless points are being marked. Under a
// registration the 3D views share rotation, zoom and pan through
// tovikControl: a view takes the shared state before each tool step when
// another view wrote it last, and writes its own after each step, wheel
// event and reset. Every operation that touches GL makes the widget's
// context current first.

#include "QWidgetOpenGL.h"
#include "tovikViewController3D.h"

#include <QString>

class QMouseEvent;
class QWheelEvent;
class tovikAbstractRender;
class tovikRenderRayCast;

class tovikRayCastView : public QWidgetOpenGL {
    Q_OBJECT

public:
    ~tovikRayCastView() override;

    // A renderer of the view's type is kept and, when the context exists,
    // initialised at once; any other is refused with the view's message on
    // standard error and the view draws nothing.
    void setRenderer(tovikAbstractRender* renderer);
    // The view's frame without alpha, in the format of the file name's
    // suffix, written whole or not at all (tovikSaveWhole); false, with
    // what failed in reason when given, when it was not.
    bool saveImageToFile(const QString& fileName, QString* reason = nullptr);

    // The shared 3D view state under a registration.
    void pushViewState();
    void pullViewState();
    void pushViewStateIfRegistered();
    const tovikViewController3D& getViewController() const { return m_view; }

signals:
    // 0 at every press.
    void lastFocus(int view);
    void updateCursor();
    // What the user must know (a pick with nothing under the pointer, a
    // painted stroke that made no surface), for the status bar.
    void statusMessage(const QString& text);

public slots:
    void setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools);
    void resetTransformationMouseTools();
    void setFBOSize(int iSelected);
    void setSteps(int numSteps);
    void setFixedLowSteps();
    void unsetFixedLowSteps();
    // Slider fractions 0 .. 1 of the clipping box, each mapped to 2v - 1.
    void setClippingValues(float fXLeft, float fXRight, float fYBottom, float fYTop, float fZBack, float fZFront);

protected:
    // rendererType: the type of renderer the view takes; refusal: what it
    // prints when given another.
    tovikRayCastView(int rendererType, const char* refusal, const QGLFormat& format, QWidget* parent,
                     const QGLWidget* shareWidget = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Keeps the renderer when it is of the view's type, refuses it (with
    // the message) otherwise.
    void acceptRenderer(tovikAbstractRender* renderer);
    tovikRenderRayCast* rayCastRenderer() const { return m_renderer; }

    // The view reset and its renderer initialised with the view's matrices,
    // the context current: prepareRenderer before, rendererInitialized after.
    void initializeScene() override;
    void resizeScene(int width, int height) override;
    void paintScene() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    virtual void prepareRenderer() = 0;
    virtual void rendererInitialized() { }
    // A drag step of any button but the right one, before the tool step.
    virtual void dragStep(const QMouseEvent*, float, float) { }
    // Whether a left drag paints rather than moves the view.
    virtual bool mousePaints() const { return false; }
    // The frame after a tool or wheel step moved the view: drawn at once.
    virtual void viewMoved();
    // Before a pick reads the frame.
    virtual void beforePick() { }
    // The cursor to the surface under a pixel during a right drag; false
    // when it did not move.
    virtual bool moveCursor(int x, int y);
    // After setFBOSize gave the renderer its new level.
    virtual void fboSizeChanged() { }

    // The controller's matrices into the renderer.
    void copyViewToRenderer();
    tovikViewController3D m_view;

private:
    // The renderer's GL objects, with this view's context current.
    void releaseRenderer();
    // One tool step at the mouse position, between the shared-state exchange.
    void applyMouseTool(float x, float y);
    // The cursor to the surface under the pointer; moving: during a drag.
    // Where nothing is under it the cursor stays and the window is told.
    void pickAt(float x, float y, bool moving);

    int m_rendererType;
    const char* m_refusal;
    tovikRenderRayCast* m_renderer = nullptr;
    bool m_missReported = false;
};

#endif
