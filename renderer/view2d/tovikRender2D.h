#ifndef TOVIKRENDER2D_H
#define TOVIKRENDER2D_H

// The 2D slice renderer: one plane (0 axial, 1 sagittal, 2 coronal) of one
// study, its slice coloured through the study's transfer function, with
// the crop curve, the cursor cross, the cutting-plane trace, the thirteen
// overlay texts and the measuring segment.
//
// Frames are those of tovikSliceGeometry: the slice quad lives in
// slice-plane coordinates and reaches the window through mvpMatrix
// (projection x translation x rotation x scale, column-major); the shared
// cursor and the cutting plane (tovikControl) are in normalised volume
// coordinates. Slices count from 1. The view widget drives the renderer
// from its GL callbacks, with its context current; the volume must be set
// before initialize.
//
// GL objects: the renderer owns its programs, vertex arrays, buffers, text
// renderer and measuring line. initialize() releases those of an earlier
// initialisation before it makes new ones; release() and the destructor
// delete them, vertex arrays only in the context that made them (after that
// context has gone they are forgotten, never deleted in another one). The
// view widget releases them with its context current before the context
// goes.

#include "tovikGLOwner.h"
#include "tovikRenderSlice.h"
#include "tovikSliceSteps.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <GL/glew.h>

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class tovikAcquisition;
class tovikPrimitive;
class tovikShaderProgram;
class tovikTextRenderer;
class tovikTransferFunction;

class tovikRender2D : public tovikRenderSlice {
public:
    tovikRender2D();
    ~tovikRender2D();

    void initialize() override;
    // Links in the current context's group, through the program cache, the
    // programs initialize() takes from it, so that the views of a study tab
    // built later find them linked (with GLEW started); the main window does
    // it while a study is read.
    static void linkStudyPrograms();
    // Deletes the GL objects made by initialize(); the next initialize()
    // makes them again. Needs a context of the view's group current (the
    // view's own for the vertex arrays).
    void release() override;
    void render() override;
    void resize(int width, int height) override;
    void setAcquisition(tovikAcquisition* acquisition) override;
    tovikAcquisition* getAcquisition() override { return acquisition; }
    void setTransferFunction(tovikTransferFunction* table) override { transferFunction = table; }

    void setPlane(int value) { m_plane = value; }
    void setSlice(int value);
    // Pointer position in widget pixels (y from the top).
    void setCursorPosition(int x, int y);
    int getCursorPositionX() const { return m_mousePosition[0]; }
    int getCursorPositionY() const { return m_mousePosition[1]; }
    int getPreviousCursorPositionX() const { return m_previousMousePosition[0]; }
    int getPreviousCursorPositionY() const { return m_previousMousePosition[1]; }
    void setMouseState(bool state);
    bool getMouseState() const { return mouseState; }

    // Puts the pointer where the shared cursor is seen in this view and
    // makes that the previous pointer position (window pixels, y from the
    // top).
    void pickVoxel(int x, int y);
    // A right-button pick: the shared cursor to the centre of the voxel under
    // the pointer (widget pixels, y from the top) of this view's slice, now,
    // whether the cursor is shown or not; the pointer is placed as pickVoxel
    // places it. False, the cursor kept, when the pointer lies beside the
    // slice.
    bool pickVoxelUnderPointer(int x, int y);
    static vmath::Vector3f unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m,
                                          const int viewport[4]);
    static vmath::Vector3f projectPoint(const vmath::Vector3f& p, const vmath::Matrix4f& modelView,
                                        const vmath::Matrix4f& projection);
    // A list of one point starts a new measurement; an empty list clears
    // the measurement; otherwise the list's last point (normalised volume
    // coordinates) is added as this view draws it.
    void addMeasurePoint(const QList<vmath::Vector3f>& points, const QString& text);
    const QList<vmath::Vector3f>& getMeasurePoints() const { return measurePoints; }
    // Length (mm) of the measured segment: between the two points, or from
    // the one point to the cursor; 0 without a point.
    double getMeasureDistance() const;
    const vmath::Vector3f& getCurrentPoint() const { return currentPoint; }
    const vmath::Vector4f& getScaleFactors() const { return scaleFactors; }

    // The points as 5-pixel dots with the curve program, in the order given
    // (view's normalised device coordinates).
    void drawCurvePoints(const std::vector<vmath::Vector2<float>>& points);

    // The GL names the renderer holds, the text renderer's and the measuring
    // line's included.
    GLNames getGLNames() const;

    void stepCursor() override;
    // The cutting plane's step and its trace in one call, over the bound
    // frame with the last frame's matrices: the focused view moves or turns
    // the plane from the pointer's drag, the others follow the shared plane
    // (their slice moving with it), then the trace is drawn. The frame
    // itself takes the step before the slice and draws the trace after it,
    // so that one frame shows the slice the trace lies on.
    void drawDragLine();
    // Overlay texts: creation and per-frame update (public for the tests).
    void setupLabels();
    void updateLabels();

protected:
    const tovikAcquisition* sliceVolume() const override { return acquisition; }
    void refreshLabels() override { updateLabels(); }

private:
    void createBuffers();
    // The quad of this frame's slice, uploaded, with the slice published
    // or followed as the registration asks.
    void updateSliceQuad();
    // The quad of the volume's own slice of each plane.
    void updateAxialQuad();
    void updateSagittalQuad();
    void updateCoronalQuad();
    // The registered forms, for the reference volume of a registered pair:
    // the oblique section of it that matches the floating volume's slice
    // (tovikControl::sliceCoord*), under the shared scale.
    void updateRegisteredAxialQuad();
    void updateRegisteredSagittalQuad();
    void updateRegisteredCoronalQuad();
    void useSharedSliceScale();
    // Every texture corner through tovikControl::sliceMatrix2D.
    void mapSliceQuadIntoReference();
    void drawSliceQuad();
    void drawCurve(const std::vector<vmath::Vector2<float>>& points);
    void drawCurvePrimitive(const std::vector<vmath::Vector2<float>>& points, GLenum mode);
    // The cursor of this frame (the pointer's in the focused view, the shared
    // one elsewhere), with the slice it moves to; currentPoint is set.
    vmath::Vector3f updateCursor();
    // The cutting plane's step of this frame and its trace, with the slice a
    // view that follows it moves to.
    void updatePlaneLine();
    // This view in this frame, for the shared cursor and plane steps.
    tovikSliceSteps::View stepView() const;
    // The pointer position (widget pixels, y down) as slice-plane
    // coordinates: the centre of the pixel through the inverse of mvpMatrix.
    vmath::Vector3f pointerInPlane(const int position[2]) const;
    void drawMeasureLine();
    // The shared values the window/level lines print (the window, what is
    // drawn, the cortex statistics), as they stand now; labels are renewed
    // before a frame is drawn when they differ from those last printed, so
    // that no frame shows the lines of an earlier state.
    std::vector<float> shownDisplayState() const;
    std::vector<float> m_printedDisplayState;

    std::unique_ptr<tovikShaderProgram> curveProgram;
    tovikAcquisition* acquisition = nullptr;
    tovikTransferFunction* transferFunction = nullptr;
    vmath::Vector4f scaleFactors;
    tovikSliceGeometry::SliceQuad m_sliceQuad;
    // The frame took the cutting plane's step before the slice.
    bool planeStepTaken = false;
    bool mouseState = false;
    GLuint curveArray = 0, curveBuffer = 0;
    tovikGLOwner bufferOwner;
    QList<vmath::Vector3f> measurePoints;
    QString measureText;
    vmath::Vector3f currentPoint;
    std::unique_ptr<tovikPrimitive> measureLine;
};

#endif
