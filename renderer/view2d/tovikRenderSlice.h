#ifndef TOVIKRENDERSLICE_H
#define TOVIKRENDERSLICE_H

// What the slice renderers, the study's (tovikRender2D) and the
// registration's (tovikRenderRegistration2D), share: the view matrices the
// widget's tools write and its picking reads, the plane, slice and voxel
// order shown, the pointer the widget hands over, the slice, cursor and
// plane-line programs with the slice overlay (quad, cross, plane line) and
// the study texts, and the release of those GL objects before the view's
// context goes.
//
// The matrices are column-major; the renderer makes modelViewMatrix
// (translation x rotation x scale) and mvpMatrix (projection x model-view)
// at every frame. Slices count from 1.

#include "tovikAbstractRender.h"
#include "tovikShaderStages.h"
#include "tovikSliceOverlay.h"
#include "tovikSliceSteps.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <GL/glew.h>

#include <array>
#include <memory>
#include <vector>

class tovikAcquisition;
class tovikShaderProgram;
class tovikTextRenderer;

class tovikRenderSlice : public tovikAbstractRender {
public:
    // Deletes the GL objects made by initialize(); the next initialize()
    // makes them again. Needs the view's context current.
    virtual void release();
    // 0 or 1; also the program-wide voxel order.
    void setVoxelOrder(int value);
    int getVoxelOrder() const { return m_voxelOrder; }
    int getPlane() const { return m_plane; }
    // The cursor's step of a frame alone, with the last frame's matrices,
    // while the cursor is shown (the focused view places the shared cursor
    // from the pointer, the others follow it): a press or drag places the
    // cursor before the next frame.
    virtual void stepCursor() = 0;
    int getSlice() const { return m_slice; }
    const int* getViewport() const { return m_viewport; }
    tovikTextRenderer* getTextRenderer() const { return m_textRenderer.get(); }

    // The GL names held, the text renderer's included.
    struct GLNames {
        std::vector<GLuint> programs, vertexArrays, buffers;
    };
    GLNames getGLNames() const;

    // Written by the view widget's tools; read by its picking.
    vmath::Matrix4f m_projectionMatrix;
    vmath::Matrix4f m_modelViewMatrix;
    vmath::Matrix4f m_rotationMatrix;
    vmath::Matrix4f m_translationMatrix;
    vmath::Matrix4f m_scaleMatrix;
    vmath::Matrix4f m_mvpMatrix;

protected:
    tovikRenderSlice();
    ~tovikRenderSlice();

    // The volume whose slices are shown (null before it is set).
    virtual const tovikAcquisition* sliceVolume() const = 0;
    // The texts after the slice, the voxel order or the size changed.
    virtual void refreshLabels() = 0;

    // The slice program (from slice), the cursor's and the plane line's,
    // then the extra one (from extraStages) when given, made again; all but
    // the slice program are linked at their first use.
    void createPrograms(const tovikProgramStages& slice, std::unique_ptr<tovikShaderProgram>* extra = nullptr,
                        const tovikProgramStages* extraStages = nullptr);
    // The plane line of this plane in its start position and the overlay's
    // buffers; every slice view that initialises resets the shared cutting
    // plane.
    void createOverlay();
    // The new window size (pixels) into the projection and the texts.
    void resizeView(int width, int height);
    // The slice's square viewport for this frame.
    void applyViewport();
    // The pointer position (widget pixels, y down); the earlier one becomes
    // the previous position.
    void setPointer(int x, int y);
    // The voxels along the plane's axis; 0 without a volume.
    int dimensionOfPlaneAxis() const;
    // This plane's slice, as a number from 1 and as the texture coordinate
    // of its centre, into the shared state (tovikControl::sliceVoxel* and
    // sliceCoord*: X for the axial plane, Y coronal, Z sagittal).
    void updateSlicePosition() const;

    // The cursor's step of a frame: sets tovikControl::cursorVisible; the
    // focused view (unless the cursor lies on the 3D surface) writes the
    // shared cursor and the slice numbers of the three planes, the others
    // take their slice from the cursor. A focused pointer beside the slice
    // writes nothing: that view follows too. Returns the cross's centre
    // (slice-plane coordinates).
    vmath::Vector3f cursorStep(const tovikSliceSteps::View& view);
    // A cursor picked on the 3D surface: every view, focused or not, takes
    // its slice from it; returns the cross's centre.
    vmath::Vector3f followSurfaceCursor(const tovikSliceSteps::View& view);

    // The cutting plane's step of a frame: the focused view rotates it
    // (first mark point set, a drag of more than 2 pixels) or moves it
    // (second mark point set, during a drag), the others follow it into
    // their slice. The trace is rewritten whenever it changes; the caller
    // renews what depends on the slice.
    void planeLineStep(const tovikSliceSteps::View& view);
    // The move tool: the plane point (and the shared cursor) to the pointer
    // in this slice, the normal kept; nothing when the pointer stayed.
    void movePlaneLine(const tovikSliceSteps::View& view);
    // The rotate tool: the normal turned about the view's axis by the angle
    // the drag makes round the plane point; nothing for a drag along an
    // axis or one starting on the plane point.
    void rotatePlaneLine(const tovikSliceSteps::View& view);
    // A view that does not lead: its slice to the plane point, and the
    // trace.
    void followPlaneLine(const tovikSliceSteps::View& view);
    vmath::Vector3f voxelHalfSize() const;
    // The cross of half-widths inner .. outer (view units) at point.
    void drawCursorMarker(const vmath::Vector3f& point, float inner, float outer);
    void drawPlaneLine();
    // The texts over the whole window.
    void drawLabels();

    // 0 axial, 1 sagittal, 2 coronal.
    int m_plane = 0;
    int m_slice = 0;
    int m_voxelOrder = 0;
    float m_sliceCount = 0.0f;
    int m_viewport[4] = {0, 0, 0, 0};
    int m_windowWidth = 0, m_windowHeight = 0;
    int m_mousePosition[2] = {0, 0};
    int m_previousMousePosition[2] = {0, 0};
    std::unique_ptr<tovikShaderProgram> m_sliceProgram, m_cursorProgram, m_lineProgram;
    std::unique_ptr<tovikTextRenderer> m_textRenderer;
    tovikSliceOverlay m_overlay;
    std::array<vmath::Vector3f, 4> m_planeLinePoints;
    vmath::Vector4f m_planeLineColor;
};

#endif
