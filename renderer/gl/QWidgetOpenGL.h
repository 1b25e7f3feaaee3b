#ifndef QWIDGETOPENGL_H
#define QWIDGETOPENGL_H

// Base of every view widget of the program.
//
// It forwards Qt's GL callbacks to the three scene operations of the view,
// always with the widget's context current, and starts GLEW once per
// process before the first initializeScene. Views are built with the
// application's format and the hidden tovikContext as share widget, so
// textures, buffers and programs made in one view serve every view.
//
// A view is laid out in several steps when its tab is built (each one a
// resize) and the window system exposes it after each: the size reaches
// resizeScene only before a frame, so a renderer builds its size-bound
// targets once, at the size it draws at. The first frame waits for the
// view's window to be exposed, and the exposes, resizes and updates queued
// until then make one frame, drawn after them (a view that asks for it
// draws behind the other views' first frames of the same turn). A frame
// asked for with updateGL is drawn at once.
//
// An allocation that fails in the view's set-up or in a frame
// (std::bad_alloc from the scene operations) is reported with
// reportOutOfMemory (tovikOutOfMemory.h); the view is blank from then on
// and its renderer is not called again.

#include <GL/glew.h>

#include <QGLWidget>

#include <new>

class QWidgetOpenGL : public QGLWidget {
    Q_OBJECT

public:
    QWidgetOpenGL(const QGLFormat& format, QWidget* parent);
    QWidgetOpenGL(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget);
    QWidgetOpenGL(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget, Qt::WindowFlags flags);
    ~QWidgetOpenGL() override;

    // Whether GLEW has been started in this process.
    static bool isGlewInitialized();
    // Starts GLEW for a context of this format, current now, the first time
    // it is called in the process (before any view, for GL work done in the
    // shared context); later calls do nothing.
    static void startGlew(const QGLFormat& format);

    // Frames painted since the view was made (each paintGL), for the tests
    // and benches that count what an input redraws.
    unsigned paintedFrames() const { return m_paintedFrames; }
    // Whether an allocation failed in the view's set-up or a frame.
    bool isOutOfMemory() const { return m_outOfMemory; }

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

    // Creates the view's GL state and initialises its renderer; called once
    // per context initialisation.
    virtual void initializeScene() = 0;
    // Passes the new size (pixels) to the renderer.
    virtual void resizeScene(int width, int height) = 0;
    // Clears and renders one frame.
    virtual void paintScene() = 0;
    // Before each frame, ahead of the size it is drawn at reaching
    // resizeScene; first: no frame was drawn yet.
    virtual void beforeFrame(bool /*first*/) { }
    // Whether the view's first frame comes after those the other views ask
    // for in the same turn (the costly ray cast after the slices).
    virtual bool firstFrameAfterOthers() const { return false; }

    // Runs release with this widget's context current and leaves no
    // context current afterwards; nothing when the widget has no valid
    // context. A view lets its renderer's GL objects go through it before
    // its context goes, or before it takes another renderer.
    template <typename Release> void releaseInContext(Release release)
    {
        if (!isValid())
            return;
        makeCurrent();
        release();
        doneCurrent();
    }

    // Starts GLEW with this widget's format the first time it is called in
    // the process (the context must be current); later calls do nothing.
    void initializeGlew();

private:
    void giveUpForMemory(const char* during, const std::bad_alloc& failure);
    // Posts the first frame behind the events queued now, rounds times.
    void scheduleFirstFrame(int rounds);
    static int firstFrameEventType();

    unsigned m_paintedFrames = 0;
    bool m_outOfMemory = false;
    // The size resizeGL gave last, not yet passed to resizeScene.
    bool m_resizePending = false;
    int m_pendingWidth = 0, m_pendingHeight = 0;
    // The first frame, asked for by a paint event and posted behind the
    // events queued then; the posts it has still to wait.
    bool m_frameScheduled = false;
    int m_firstFrameRounds = 0;
};

#endif
