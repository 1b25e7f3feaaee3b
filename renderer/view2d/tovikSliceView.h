#ifndef TOVIKSLICEVIEW_H
#define TOVIKSLICEVIEW_H

// Base of the slice view widgets, the study's (QWidgetOpenGL2D) and the
// registration's (QWidgetOpenGLRegistration2D): it keeps the view's slice
// renderer (not owned; its GL objects are released when the view goes or
// takes another renderer), draws it, turns drags into in-plane rotation,
// zoom and pan under the tool in force (-2 rotate, -3 zoom, -4 pan, any
// other value none), hands the pointer to the renderer while the cursor
// tool is on, tells the main window which view has the focus and when the
// cursor changed, and saves the view's frame.
//
// Widget positions are pixels with y growing downwards. The derived view
// says what differs: how a pointer position becomes a point of the view,
// how a rotation step turns the slice, where the pointer goes in its
// renderer and what a right press or the end of a drag reports.

#include "QWidgetOpenGL.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <QPoint>
#include <QString>

class QMouseEvent;
class tovikAbstractRender;
class tovikRenderSlice;

class tovikSliceView : public QWidgetOpenGL {
    Q_OBJECT

public:
    ~tovikSliceView() override;

    // A renderer of the view's types is kept and initialised at once; any
    // other leaves the view without one.
    void setRenderer(tovikAbstractRender* renderer);
    // The view's frame, without alpha, scaled by the view's save factor, in
    // the format of the file name's suffix, written whole or not at all
    // (tovikSaveWhole); false, with what failed in reason when given, when
    // it was not.
    bool saveImageToFile(const QString& fileName, QString* reason = nullptr);

    bool getMouseState() const { return m_mouseState; }
    int getMouseTool() const { return m_mouseTool; }
    const vmath::Matrix4f& getScaleMatrix() const { return m_scaleMatrix; }
    const vmath::Matrix4f& getTranslationMatrix() const { return m_translationMatrix; }
    // The last step of the zoom tool (a scale about the view's centre) and
    // of the pan tool (a translation in the units of pickPoint); identity
    // before the first step and after resetTransformationMouseTools.
    const vmath::Matrix4f& getZoomStep() const { return m_zoomStep; }
    const vmath::Matrix4f& getPanStep() const { return m_panStep; }

signals:
    // Plane + 1 (axial 1, sagittal 2, coronal 3), at every press.
    void lastFocus(int view);
    void updateCursor();

public slots:
    void setIdButtomMenuMouseTools(int m_idButtomMenuMouseTools);
    void resetTransformationMouseTools();
    void setSlices(int slice);
    // Button ids -2 and -3: voxel orders 0 and 1.
    void setVoxelOrder(int VoxelOrder);
    void setMouseState(bool state);

protected:
    // The renderer is kept when its type lies in firstType .. lastType.
    tovikSliceView(int firstType, int lastType, tovikAbstractRender* renderer, const QGLFormat& format, QWidget* parent,
                   const QGLWidget* shareWidget, Qt::WindowFlags flags);

    tovikRenderSlice* sliceRenderer() const { return m_renderer; }
    // An event's position rounded to the nearest integers, halves upwards,
    // as Qt rounds.
    static QPoint rounded(const QMouseEvent* event);

    void initializeScene() override;
    void resizeScene(int width, int height) override;
    void paintScene() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    // The pointer as a point of the view's frame (the units of the view's
    // translation); the view's context is current.
    virtual vmath::Vector3f pickPoint(const QMouseEvent* event) = 0;
    // One step of the rotation tool (-2).
    virtual void rotateView(const QMouseEvent* event) = 0;
    // The renderer shows slice number slice (from 1) of its plane.
    virtual void showSlice(int slice) = 0;
    // The pointer (widget pixels) to the renderer while the cursor tool or
    // the mark-points mode holds the left button; pressed at the press.
    virtual void placePointer(int x, int y, bool pressed) = 0;
    // What a press reports besides the focus and the cursor (the shared
    // drag state is set).
    virtual void pressed(const QMouseEvent*) { }
    // A move with the right button held.
    virtual void rightDragged(const QMouseEvent*) { }
    // What the end of a drag reports, after the shared drag state is reset.
    virtual void dragEnded();
    // After resetTransformationMouseTools has set the matrices to identity.
    virtual void transformationReset() { }
    // After setMouseState has stored the state.
    virtual void mouseStateChanged(bool) { }
    // The step the pan tool composes into the translation, just written
    // into m_panStep; a view that names its pan step otherwise reads it
    // through its own name.
    virtual const vmath::Matrix4f& lastPanStep() const { return m_panStep; }

    // Scales the view about its centre by factor and repaints.
    void zoomBy(float factor);
    // The frame saved is factor times the widget's size.
    void setSaveScale(int factor) { m_saveScale = factor; }
    // The tool in force is the program's (tovikControl::mouseTool2D), which
    // setIdButtomMenuMouseTools also sets, instead of the view's own.
    void setProgramWideTool() { m_programWideTool = true; }

    bool m_mouseState = false;
    // The press position (widget pixels); the rotation step may move it on.
    float m_dragReference[2] = {0.0f, 0.0f};
    vmath::Matrix4f m_rotationMatrix;
    vmath::Matrix4f m_translationMatrix;
    vmath::Matrix4f m_scaleMatrix;
    vmath::Matrix4f m_zoomStep;
    vmath::Matrix4f m_panStep;

private:
    // The renderer's GL objects, with this view's context current.
    void releaseRenderer();
    void applyMouseTool(const QMouseEvent* event);
    // Lets the pointer place the shared cursor (when shown) and tells the
    // window; nothing while the cursor lies on the 3D surface.
    void placeCursor();
    // One step of the zoom tool (-3): a drag of more than 5 % of the
    // diagonal scales by 1 plus (up) or minus (down) its share of it.
    void zoomView(const QMouseEvent* event);
    // One step of the pan tool (-4): the image follows the pointer.
    void panView(const QMouseEvent* event);

    int m_firstType, m_lastType;
    tovikRenderSlice* m_renderer = nullptr;
    int m_mouseTool = 0;
    bool m_programWideTool = false;
    int m_saveScale = 1;
    // The zoom's reference (the press rounded to pixels) and the pan's
    // (the pointer as a point of the view), both set at a press.
    float m_zoomReference[2] = {-1.0f, -1.0f};
    float m_panAnchor[2] = {0.0f, 0.0f};
};

#endif
