#ifndef TOVIKRENDERSLICE_H
#define TOVIKRENDERSLICE_H

// What the slice views' widgets drive in their renderers, the study slice
// renderer (tovikRender2D) and the registration slice renderer
// (tovikRenderRegistration2D) alike: the view matrices the tools write and
// picking reads, the plane shown, the voxel order and the release of the GL
// objects before the view's context goes.
//
// The matrices are column-major; the renderer makes modelViewMatrix
// (translation x rotation x scale) and mvpMatrix (projection x model-view)
// at every frame.

#include "tovikAbstractRender.h"
#include "vmathMatrix.h"

class tovikRenderSlice : public tovikAbstractRender {
public:
    // Deletes the GL objects made by initialize(); the next initialize()
    // makes them again. Needs the view's context current.
    virtual void release() = 0;
    // 0 or 1; also the program-wide voxel order.
    virtual void setVoxelOrder(int value) = 0;
    int getPlane() const { return plane; }
    // The cursor's step of a frame alone, with the last frame's matrices,
    // while the cursor is shown (the focused view places the shared cursor
    // from the pointer, the others follow it): a press or drag places the
    // cursor before the next frame.
    virtual void stepCursor() = 0;

    // Written by the view widget's tools; read by its picking.
    vmath::Matrix4f projectionMatrix;
    vmath::Matrix4f modelViewMatrix;
    vmath::Matrix4f rotationMatrix;
    vmath::Matrix4f translationMatrix;
    vmath::Matrix4f scaleMatrix;
    vmath::Matrix4f mvpMatrix;

protected:
    ~tovikRenderSlice() = default;

    // 0 axial, 1 sagittal, 2 coronal.
    int plane = 0;
};

#endif
