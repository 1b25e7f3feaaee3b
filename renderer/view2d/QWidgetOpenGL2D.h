#ifndef QWIDGETOPENGL2D_H
#define QWIDGETOPENGL2D_H

// The view widget of one 2D slice view: shows one plane of one study
// through its tovikRender2D (not owned; its GL objects are released when the
// view goes or takes another renderer) and turns mouse and wheel input
// into slice steps, cursor picks, measuring requests, window/level steps
// and in-plane rotation, zoom and pan. A right press while measuring,
// picking a landmark or picking the temporal points puts the shared cursor
// on the voxel under the mouse, whatever the cursor box says.
//
// Widget positions are pixels with y growing downwards. The wheel asks the
// main window (the parent) to step the plane's slice slider through its
// slot stepSlice(int plane, int steps); the slider's change comes back
// through setSlices. The keys step the slice as the wheel does (arrows up
// and right one slice forward, down and left one back, Page Up and Page
// Down ten) and zoom the view (+ in, - out) once the view has the keyboard
// focus (a click on it). The tool in force is program-wide
// (tovikControl::mouseTool2D): -2 rotate, -3 zoom, -4 pan.

#include "tovikSliceView.h"
#include "vmathMatrix.h"
#include "vmathQuaternion.h"

#include <QString>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class tovikAbstractRender;
class tovikRender2D;

class QWidgetOpenGL2D : public tovikSliceView {
    Q_OBJECT

public:
    // Keeps the renderer only when it is a 2D one (type 2, 3 or 4).
    QWidgetOpenGL2D(tovikAbstractRender* renderer, const QGLFormat& format, QWidget* mainWindow,
                    const QGLWidget* shareWidget, Qt::WindowFlags flags);
    QWidgetOpenGL2D(const QGLFormat& format, QWidget* parent);
    QWidgetOpenGL2D(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget);

    tovikRender2D* getRenderer() const;

    const vmath::Quaternion<float>& getRotation() const { return m_rotation; }

signals:
    // A right press took the voxel under the mouse as the shared cursor
    // while measuring or picking a landmark.
    void updateMarkPoint();
    // What the user must know: a right press that picks found no voxel
    // under the mouse (beside the slice), and the cursor stayed.
    void statusMessage(const QString& text);
    // A right drag's window/level step, in pixels of drag (windowLevelDrag):
    // sideways the width, upright the level.
    void updateWindowWidth(float windowWidthStep, float windowLevelStep);

public slots:
    void updateSlider();

protected:
    void initializeScene() override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The pixel's centre through the inverse of the renderer's mvpMatrix, at
    // the depth read back there.
    vmath::Vector3f pickPoint(const QMouseEvent* event) override;
    // A step of 3 degrees about the view axis, the way the pointer went
    // since the last step.
    void rotateView(const QMouseEvent* event) override;
    void showSlice(int slice) override;
    void placePointer(int x, int y, bool pressed) override;
    void pressed(const QMouseEvent* event) override;
    // A window/level step.
    void rightDragged(const QMouseEvent* event) override;
    void dragEnded() override;
    void transformationReset() override;
    void mouseStateChanged(bool state) override;

private:
    // Asks the main window to step this view's slice by steps.
    void stepSlice(int steps);

    float m_lastWindowLevelPosition[2] = {0.0f, 0.0f};
    QWidget* m_mainWindow = nullptr;
    vmath::Quaternion<float> m_rotation;
    vmath::Quaternion<float> m_previousRotation;
};

#endif
