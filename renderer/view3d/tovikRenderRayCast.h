#ifndef TOVIKRENDERRAYCAST_H
#define TOVIKRENDERRAYCAST_H

// What the ray-cast renderers of the 3D views (the study's tovikRender3D,
// the registration's tovikRenderRegistration3D) offer their view widget,
// tovikRayCastView: the view matrices its tools write, the ray-cast
// settings of its slots, the pick of the shared cursor and the release of
// the GL objects. Column-major matrices; every call that touches GL needs
// the view's context current.

#include "tovikAbstractRender.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <GL/glew.h>

#include <array>
#include <memory>
#include <optional>

class tovikPrimitive;

class tovikRenderRayCast : public tovikAbstractRender {
public:
    // Deletes the GL objects initialize() made; the next initialize() makes
    // them again.
    virtual void release() = 0;
    // The frame-buffer size level of the view's combo box.
    virtual void setFBOSize(int level) = 0;
    // While a clipping slider is held the ray casts take fewer samples.
    virtual void setFixedLowSteps() = 0;
    virtual void unsetFixedLowSteps() = 0;
    // Clipping box in cube coordinates (-1 .. 1).
    virtual void setClippingValues(float xLeft, float xRight, float yBottom, float yTop, float zBack, float zFront) = 0;
    // The point (scaled cube coordinates) of the visible surface under a
    // widget pixel (origin top-left, y down); none where the ray meets
    // nothing (the background beside the volume).
    virtual std::optional<vmath::Vector3f> pickSurfacePoint(int x, int y) = 0;
    // Moves the shared cursor onto that point while tovikControl asks for a
    // pick from depth, on the surface cursor or while the temporal points
    // are picked; false, the cursor where it was, when it did not move (no
    // pick asked for, nothing under the pixel).
    bool updateCursorFromMouse(int x, int y);
    // The eye-space length of one window pixel along x and y, through the
    // viewport and projection the ray cast is drawn with.
    virtual vmath::Vector2<float> eyeUnitsPerPixel() const = 0;

protected:
    // The same from a viewport (x, y, width, height) and a projection that
    // scales eye x and y by its elements 0 and 5; 1 / 100 on an axis
    // without extent.
    static vmath::Vector2<float> eyeUnitsPerPixel(const std::array<int, 4>& viewport,
                                                  const vmath::Matrix4f& projection);

public:
    // --- View state the widget writes directly.
    // The steps combo box's index: 0 Auto, otherwise index x 100 samples.
    int steps = 0;
    vmath::Matrix4f rotationMatrix;
    vmath::Matrix4f zoomMatrix;
    vmath::Matrix4f panMatrix;
    vmath::Matrix4f projectionMatrix;

protected:
    ~tovikRenderRayCast() = default;

    // The cursor's six arms (along -z, +z, -y, +y, -x, +x), each 0.05 off
    // the cursor on its axis, blended over the bound frame where the depth
    // textures of the volume's front and back surfaces let them through.
    static void drawCursorArms(const std::array<std::unique_ptr<tovikPrimitive>, 6>& arms,
                               const vmath::Vector3f& cursor, const vmath::Matrix4f& projection,
                               const vmath::Matrix4f& modelView, GLuint frontDepth, GLuint backDepth);
};

#endif
