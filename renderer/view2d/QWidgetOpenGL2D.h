#ifndef QWIDGETOPENGL2D_H
#define QWIDGETOPENGL2D_H

// The view widget of one 2D slice view: shows one plane of one study
// through its tovikRender2D (not owned; its GL objects are released when the
// view goes or takes another renderer) and turns mouse and wheel input
// into slice steps, cursor picks, measuring requests, window/level steps
// and in-plane rotation, zoom and pan.
//
// Widget positions are pixels with y growing downwards. The wheel asks the
// main window (the parent) to step the plane's slice slider through its
// slot stepSlice(int plane, int steps); the slider's change comes back
// through setSlices. The keys step the slice as the wheel does (arrows up
// and right one slice forward, down and left one back, Page Up and Page
// Down ten) and zoom the view (+ in, - out) once the view has the keyboard
// focus (a click on it). The tool in force is program-wide
// (tovikControl::mouseTool2D): -2 rotate, -3 zoom, -4 pan.

#include "QWidgetOpenGL.h"
#include "vmathMatrix.h"
#include "vmathQuaternion.h"

#include <QString>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class tovikAbstractRender;
class tovikRender2D;

class QWidgetOpenGL2D : public QWidgetOpenGL {
    Q_OBJECT

public:
    // Keeps the renderer only when it is a 2D one (type 2, 3 or 4).
    QWidgetOpenGL2D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* mainWindow,
                    const QGLWidget* shareWidget, Qt::WindowFlags flags);
    QWidgetOpenGL2D(const QGLFormat& format, QWidget* parent);
    QWidgetOpenGL2D(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget);
    ~QWidgetOpenGL2D() override;

    tovikRender2D* getRenderer() const { return m_renderer; }
    // A 2D renderer is kept and initialised at once; any other is refused.
    void setRenderer(tovikAbstractRender* renderer);
    // The view's frame at twice the widget's size, in the format of the
    // file name's suffix, written whole or not at all (tovikSaveWhole);
    // false, with what failed in reason when given, when it was not.
    bool saveImageToFile(const QString& fileName, QString* reason = nullptr);

    const vmath::Quaternion<float>& getRotation() const { return m_rotation; }
    const vmath::Matrix4f& getScaleMatrix() const { return m_scaleMatrix; }
    const vmath::Matrix4f& getTranslationMatrix() const { return m_translationMatrix; }

signals:
    void lastFocus(int view);
    void updateCursor();
    void updateMarkPoint();
    void updateWindowWidth(float windowWidthStep, float windowLevelStep);

public slots:
    void setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools);
    void resetTransformationMouseTools();
    void setSlices(int slice);
    void setVoxelOrder(int VoxelOrder);
    void setMouseState(bool state);
    void updateSlider();

protected:
    void initializeScene() override;
    void resizeScene(int width, int height) override;
    void paintScene() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The renderer's GL objects, with this view's context current.
    void releaseRenderer();
    vmath::Vector3f pickPoint(const QMouseEvent* event);
    void windowLevelStep(const QMouseEvent* event);
    void applyMouseTool(const QMouseEvent* event);
    void rotateView(const QMouseEvent* event);
    void zoomView(const QMouseEvent* event);
    void panView(const QMouseEvent* event);
    // Asks the main window to step this view's slice by steps.
    void stepSlice(int steps);
    // Scales the view about its centre by factor.
    void zoomBy(float factor);

    float m_lastWindowLevelPosition[2] = {0.0f, 0.0f};
    QWidget* m_mainWindow = nullptr;
    tovikRender2D* m_renderer = nullptr;
    float m_dragReference[2] = {0.0f, 0.0f};
    float m_panAnchor[2] = {0.0f, 0.0f};
    vmath::Quaternion<float> m_rotation;
    vmath::Quaternion<float> m_previousRotation;
    vmath::Matrix4f m_rotationMatrix;
    vmath::Matrix4f m_translationMatrix;
    vmath::Matrix4f m_scaleMatrix;
    vmath::Matrix4f m_panStep;
    vmath::Matrix4f m_zoomStep;
    bool m_mouseState = false;
};

#endif
