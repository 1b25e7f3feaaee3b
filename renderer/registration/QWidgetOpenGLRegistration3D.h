#ifndef QWIDGETOPENGLREGISTRATION3D_H
#define QWIDGETOPENGLREGISTRATION3D_H

// The view widget of a registration tab's 3D view: shows the fused rendering
// of its tovikRenderRegistration3D (type 5, not owned; its GL objects are
// released when the view goes or takes another renderer), turns mouse and
// wheel input into rotation, zoom and pan or into picks of the shared 3D
// cursor on the visible surface, and shares its view state with the other
// 3D views through tovikControl once a registration exists.
//
// Its first GL initialisation initialises the renderer, which runs the
// registration (or takes the loaded matrix), and then hands the result to
// the linked registration 2D views. The register action forces that moment
// with initializeRegistration while its progress dialog is alive.
//
// Mouse positions are widget pixels, origin top-left, y down. Tools: -2
// rotate, -3 zoom, -4 pan, any other value none. Every operation that
// touches GL makes the widget's context current first.

#include "QWidgetOpenGL.h"
#include "tovikRegistrationOutcome.h"
#include "tovikViewController3D.h"

#include <QList>
#include <QString>

class QMouseEvent;
class QWheelEvent;
class RegistrationListener;
class tovikAbstractRender;
class tovikRenderRegistration3D;

class QWidgetOpenGLRegistration3D : public QWidgetOpenGL {
    Q_OBJECT

public:
    // Keeps the renderer only when it is of type 5; any other is refused
    // with a message on standard error, and the widget then draws nothing.
    QWidgetOpenGLRegistration3D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* parent,
                                const QGLWidget* shareWidget, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QWidgetOpenGLRegistration3D() override;

    tovikRenderRegistration3D* getRenderer() const { return m_renderer; }
    // The same type check; a kept renderer is initialised at once when the
    // widget's context exists.
    void setRenderer(tovikAbstractRender* renderer);

    // The register action's entry point: runs the first GL initialisation
    // now (background masking and Registration::run, or the loaded matrix)
    // with the listener receiving the progress, then clears the listener and
    // updates the linked 2D views. Returns the run's outcome; when the
    // widget was initialised already, nothing runs again and the first
    // run's outcome is returned. Without a renderer the outcome is Failed.
    tovikRegistrationOutcome initializeRegistration(RegistrationListener* listener);

    // A registration 2D view (QWidgetOpenGLRegistration2D) that takes the
    // registration matrix after the first initialisation, through its slot
    // updateRegistrationMatrix(). The main window adds the axial, sagittal
    // and coronal views in that order.
    void addLinkedView(QWidgetOpenGL* view);
    const QList<QWidgetOpenGL*>& getLinkedViews() const { return m_linkedViews; }
    // updateRegistrationMatrix() of every linked view, in the order added.
    void updateLinkedViews();

    // The shared 3D view state under a registration.
    void pushViewState();
    void pullViewState();
    const tovikViewController3D& getViewController() const { return m_view; }

signals:
    void lastFocus(int view);
    void updateCursor();

public slots:
    void setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools);
    void resetTransformationMouseTools();
    // Slider value 0 .. 100: the reference colour's weight in percent.
    void setBlendingFactor(int weight);
    void setFBOSize(int iSelected);
    void setSteps(int iSteps);
    void setFixedLowSteps();
    void unsetFixedLowSteps();
    // Slider fractions 0 .. 1 of the clipping box, each mapped to 2v - 1.
    void setClippingValues(float fXLeft, float fXRight, float fYBottom, float fYTop, float fZBack, float fZFront);
    // The view's frame without alpha, in the format of the file name's
    // suffix, written whole or not at all (tovikSaveWhole); false, with
    // what failed in reason when given, when it was not.
    bool saveImageToFile(const QString& filename, QString* reason = nullptr);

protected:
    void initializeScene() override;
    void resizeScene(int width, int height) override;
    void paintScene() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void acceptRenderer(tovikAbstractRender* renderer);
    // The renderer's GL objects, with this view's context current.
    void releaseRenderer();
    void applyMouseTool(float x, float y);
    void pickAt(float x, float y);
    void copyViewToRenderer();

    tovikRenderRegistration3D* m_renderer = nullptr;
    tovikViewController3D m_view;
    QList<QWidgetOpenGL*> m_linkedViews;
};

#endif
