#ifndef TOVIKRENDERREGISTRATION2D_H
#define TOVIKRENDERREGISTRATION2D_H

// The slice renderer of a registration tab: one plane (0 axial,
// 1 sagittal, 2 coronal) of the reference volume, every fragment mixed
// with the floating volume's sample at the same place under the inverse
// registration matrix, each through its own study's transfer function,
// weighted by the blending factor (the reference's weight). Over the slice:
// the shared cursor's red cross, the cutting plane's trace and the study
// texts of the reference volume.
//
// Frames are those of the study slice views (tovikSliceGeometry), whose
// cursor and cutting-plane rules this view shares: the slice quad lives in
// slice-plane coordinates of the reference volume and reaches the window
// through mvpMatrix (projection x translation x rotation x scale,
// column-major). The inverse registration matrix is the row-major copy of
// tovikControl::invRegistrationMatrix, taken by updateRegistrationMatrix;
// as the registration engine gives it, it maps reference voxel indices to
// floating ones, voxel i's centre at index i.
//
// The view widget drives the renderer from its GL callbacks with its
// context current. Before initialize() nothing is drawn: render() returns
// at once, resize() and the setters only store their values.

#include "tovikRenderSlice.h"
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
class tovikTransferFunction;

class tovikRenderRegistration2D : public tovikRenderSlice {
public:
    tovikRenderRegistration2D();
    ~tovikRenderRegistration2D();

    void initialize() override;
    // Deletes the GL objects made by initialize(); the next initialize()
    // makes them again. Needs the view's context current.
    void release() override;
    bool isInitialized() const { return initialized; }
    void render() override;
    void resize(int width, int height) override;
    // The pair is set by setAcquisitions.
    void setAcquisition(tovikAcquisition*) override { }
    tovikAcquisition* getAcquisition() override { return referenceAcquisition; }
    // Kept, never read: the tables come from the texture manager by volume.
    void setTransferFunction(tovikTransferFunction* table) override { transferFunction = table; }

    // Both volumes (not owned) with their normalised extents and dimensions.
    void setAcquisitions(tovikAcquisition* reference, tovikAcquisition* floating);
    tovikAcquisition* getFloatingAcquisition() const { return floatingAcquisition; }
    void setPlane(int value);
    // Weight of the reference colour, 0 .. 1.
    // The reference's weight, 0 .. 1; the labels follow it.
    void setBlendingFactor(float value);
    float getBlendingFactor() const { return blendingFactor; }
    // Slice from 1; not clamped (outside the volume the slice is black).
    void setSlices(int value);
    // Pointer position in widget pixels (y from the top); the earlier one
    // becomes the previous position.
    void setClipLinePoint(int x, int y);
    void stepCursor() override;
    // Takes tovikControl::invRegistrationMatrix.
    void updateRegistrationMatrix();
    const vmath::Matrix4f& getInvRegistrationMatrix() const { return invRegistrationMatrix; }

    // Window position (pixels from the bottom-left, depth 0..1) to the
    // coordinates m maps from; false (out untouched, a line on standard
    // error) when m has no inverse or the viewport no size.
    static bool unprojectPoint(float x, float y, float z, const vmath::Matrix4f& m, const int viewport[4],
                               vmath::Vector3f& out);

    const vmath::Vector4f& getReferenceExtents() const { return referenceExtents; }
    const vmath::Vector4f& getFloatingExtents() const { return floatingExtents; }
    const vmath::Vector4f& getReferenceDimensions() const { return referenceDimensions; }
    const vmath::Vector4f& getFloatingDimensions() const { return floatingDimensions; }
    const std::array<vmath::Vector3f, 4>& getClipLinePoints() const { return m_planeLinePoints; }
    // The cross's centre of the last frame (slice-plane coordinates).
    const vmath::Vector3f& getCursorMarker() const { return cursorMarker; }

    // Steps of render, with the view's context current. The slice quad of
    // this frame's slice, uploaded, and the slice into
    // tovikControl::sliceIndices; the cutting plane's step (unless the frame
    // took it before the slice) and its trace in the line program under the
    // frame's mvpMatrix.
    void buildSliceQuad();
    void drawClipLine();

protected:
    const tovikAcquisition* sliceVolume() const override { return referenceAcquisition; }
    void refreshLabels() override { updateSliceLabel(); }

private:
    void updateSliceLabel();
    // The labels name the study the slice draws: the reference's at full
    // blending, the floating study's at none, both between.
    void setupLabels();
    enum class LabelSource { None, Reference, Floating, Both };
    LabelSource labelSourceOfBlending() const;
    void drawSliceQuad();
    // The cursor's and the cutting plane's step of this frame (they may move
    // the slice), settled before the slice is drawn.
    void updateCursorAndClipLine();
    // The cutting plane's step alone, with the slice's number and label
    // after it.
    void clipLineStep();
    tovikSliceSteps::View stepView() const;
    // The slice's number and label after a step moved it.
    void sliceMoved(int before);
    tovikAcquisition* referenceAcquisition = nullptr;
    tovikAcquisition* floatingAcquisition = nullptr;
    tovikTransferFunction* transferFunction = nullptr;
    vmath::Vector4f referenceExtents, floatingExtents;
    vmath::Vector4f referenceDimensions, floatingDimensions;
    vmath::Matrix4f invRegistrationMatrix;
    vmath::Vector3f cursorMarker;
    float blendingFactor = 0.5f;
    LabelSource labelSource = LabelSource::None;
    bool initialized = false;
    bool cursorShown = false, clipLineShown = false;
    // The frame took the cutting plane's step before the slice.
    bool clipLineStepTaken = false;
};

#endif
