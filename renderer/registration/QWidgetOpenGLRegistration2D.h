#ifndef QWIDGETOPENGLREGISTRATION2D_H
#define QWIDGETOPENGLREGISTRATION2D_H

// The view widget of one registration slice view: shows a
// tovikRenderRegistration2D (not owned; its GL objects are released when
// the view goes or takes another renderer), turns drags into in-plane
// rotation, zoom and pan of the slice, hands the pointer to the renderer
// while the cursor tool is on (it places the shared cursor and the
// cutting plane from it), marks itself as the focused view and tells the
// main window when the cursor or the focus changed.
//
// Widget positions are pixels with y growing downwards. The tool in force
// is this widget's own: -2 rotate, -3 zoom, -4 pan, any other value none.

#include "tovikSliceView.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

class QMouseEvent;
class tovikAbstractRender;
class tovikRenderRegistration2D;

class QWidgetOpenGLRegistration2D : public tovikSliceView {
    Q_OBJECT

public:
    // Keeps the renderer only when it is a registration slice renderer
    // (type 6, 7 or 8).
    QWidgetOpenGLRegistration2D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* parent,
                                const QGLWidget* shareWidget, Qt::WindowFlags flags);

    tovikRenderRegistration2D* getRenderer() const;

signals:
    void clipPlaneData(vmath::Vector2<float> point, vmath::Vector3f a, vmath::Vector3f b, vmath::Vector3f centre,
                       vmath::Vector3f tick);
    void updateLandMark();

public slots:
    // The renderer takes tovikControl::invRegistrationMatrix; the view is
    // repainted. The registration 3D view calls it on its linked views once
    // the registration has run.
    void updateRegistrationMatrix();
    // Weight of the reference volume in percent.
    void setBlendingFactor(int weight);

public:
    // The last step of the translation tool (in the units of pickPoint) and
    // of the scaling tool; identity before the first and after a reset.
    const vmath::Matrix4f& translationStep() const { return m_panStep; }
    const vmath::Matrix4f& scaleStep() const { return m_zoomStep; }

protected:
    // The pointer in normalised coordinates of the slice's square viewport
    // (the units of the view's translation).
    vmath::Vector3f pickPoint(const QMouseEvent* event) override;
    // One degree per pixel from the press point, replacing the previous
    // rotation.
    void rotateView(const QMouseEvent* event) override;
    void showSlice(int slice) override;
    void placePointer(int x, int y, bool pressed) override;
    void pressed(const QMouseEvent* event) override;
    // The translation tool's step, as this view calls it.
    const vmath::Matrix4f& lastPanStep() const override { return translationStep(); }
};

#endif
