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

#include "tovikRayCastView.h"
#include "tovikRegistrationOutcome.h"

#include <QList>
#include <QString>

class QWidgetOpenGL;
class RegistrationListener;
class tovikAbstractRender;
class tovikRenderRegistration3D;

class QWidgetOpenGLRegistration3D : public tovikRayCastView {
    Q_OBJECT

public:
    // Keeps the renderer only when it is of type 5; any other is refused
    // with a message on standard error, and the widget then draws nothing.
    QWidgetOpenGLRegistration3D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* parent,
                                const QGLWidget* shareWidget, Qt::WindowFlags flags = Qt::WindowFlags());

    tovikRenderRegistration3D* getRenderer() const;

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

public slots:
    // Slider value 0 .. 100: the reference colour's weight in percent.
    void setBlendingFactor(int weight);

protected:
    // The renderer's widget.
    void prepareRenderer() override;
    // The registration has run (or the loaded matrix is taken): the linked
    // views get the matrix.
    void rendererInitialized() override;

private:
    QList<QWidgetOpenGL*> m_linkedViews;
};

#endif
