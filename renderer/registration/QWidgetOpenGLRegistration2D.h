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

#include "QWidgetOpenGL.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <QString>

class QMouseEvent;
class tovikAbstractRender;
class tovikRenderRegistration2D;

class QWidgetOpenGLRegistration2D : public QWidgetOpenGL {
    Q_OBJECT

public:
    // Keeps the renderer only when it is a registration slice renderer
    // (type 6, 7 or 8).
    QWidgetOpenGLRegistration2D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* parent,
                                const QGLWidget* shareWidget, Qt::WindowFlags flags);
    ~QWidgetOpenGLRegistration2D() override;

    tovikRenderRegistration2D* getRenderer() const { return m_renderer; }
    // A registration slice renderer is kept and initialised at once; any
    // other leaves the view without one.
    void setRenderer(tovikAbstractRender* renderer);
    // The view's frame, without alpha, in the format of the file name's
    // suffix, written whole or not at all (tovikSaveWhole); false, with
    // what failed in reason when given, when it was not.
    bool saveImageToFile(const QString& filename, QString* reason = nullptr);

    bool getMouseState() const { return m_mouseState; }
    int getMouseTool() const { return m_mouseTool; }
    const vmath::Matrix4f& getScaleMatrix() const { return m_scaleMatrix; }
    const vmath::Matrix4f& getTranslationMatrix() const { return m_translationMatrix; }

signals:
    // Plane + 1 (axial 1, sagittal 2, coronal 3), at every press.
    void lastFocus(int view);
    void clipPlaneData(vmath::Vector2<float> point, vmath::Vector3f a, vmath::Vector3f b, vmath::Vector3f centre,
                       vmath::Vector3f tick);
    void updateCursor();
    void updateLandMark();

public slots:
    // The renderer takes tovikControl::invRegistrationMatrix; the view is
    // repainted. The registration 3D view calls it on its linked views once
    // the registration has run.
    void updateRegistrationMatrix();
    void setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools);
    void resetTransformationMouseTools();
    void setSlices(int slice);
    // Button ids -2 and -3: voxel orders 0 and 1.
    void setVoxelOrder(int VoxelOrder);
    void setMouseState(bool state);
    // Weight of the reference volume in percent.
    void setBlendingFactor(int weight);

protected:
    void initializeScene() override;
    void resizeScene(int width, int height) override;
    void paintScene() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The renderer's GL objects, with this view's context current.
    void releaseRenderer();
    // The pointer in normalised coordinates of the slice's square viewport
    // (the units of the view's translation).
    vmath::Vector3f pickPoint(const QMouseEvent* event) const;
    void applyMouseTool(const QMouseEvent* event);
    void rotationStep(const QMouseEvent* event);
    void scalingStep(const QMouseEvent* event);
    void translationStep(const QMouseEvent* event);

    bool m_mouseState = false;
    tovikRenderRegistration2D* m_renderer = nullptr;
    float m_lastMousePosition[2] = {0.0f, 0.0f};
    int m_mouseTool = 0;
    vmath::Matrix4f m_rotationMatrix;
    vmath::Matrix4f m_translationMatrix;
    vmath::Matrix4f m_scaleMatrix;
    vmath::Matrix4f m_translationStep;
    vmath::Matrix4f m_scaleStep;
    // The translation's reference (normalised coordinates) and the zoom's
    // (widget pixels), both set at a press.
    float m_lastPick[2] = {0.0f, 0.0f};
    float m_scaleReference[2] = {-1.0f, -1.0f};
};

#endif
