#ifndef TOVIKVIEWCONTROLLER3D_H
#define TOVIKVIEWCONTROLLER3D_H

// The mouse tools of the 3D view as plain state: the rotation quaternion, the
// zoom factor and the rotation, zoom and pan matrices that the view hands to
// its renderer, and their exchange with the other 3D views under a
// registration. Free of Qt and GL; the widget turns its events into these
// calls and copies the matrices to the renderer.
//
// Mouse positions are widget pixels (floating point, origin top-left, y
// down). Matrices are column-major vmath::Matrix4f; the model-view the
// renderer builds from them is pan x rotation x zoom. The quaternion is
// (w, x, y, z) and kept unit: every rotation step normalises it.

#include "vmathMatrix.h"
#include "vmathQuaternion.h"
#include "vmathVector.h"

#include <cstdint>

class tovikViewController3D {
public:
    // Tool ids of the main window's mouse-tool buttons; any other is no tool.
    enum Tool { RotateTool = -2, ZoomTool = -3, PanTool = -4 };

    tovikViewController3D();

    // Identity rotation, zoom and pan, zoom factor 1 (the mouse tool and the
    // last mouse position stay).
    void reset();

    // The press that anchors the following tool steps.
    void setLastMousePosition(float x, float y) { m_lastMousePosition = vmath::Vector2<float>(x, y); }
    const vmath::Vector2<float>& getLastMousePosition() const { return m_lastMousePosition; }
    void setMouseTool(int tool) { m_mouseTool = tool; }
    int getMouseTool() const { return m_mouseTool; }

    // One step of the current tool at the mouse position; false when nothing
    // the renderer draws changed (no tool, a clamped zoom, a move without
    // displacement).
    bool applyTool(float x, float y);

    // Turns the view by a fixed 3 degrees, whatever the distance moved, about
    // the screen axis perpendicular to the drag (dragging right turns about
    // +y, down about +x). A move without displacement has no axis: the
    // quaternion falls back to the last good one with 0.001 added to w and
    // the matrices stay.
    bool rotateByMouse(float x, float y);
    // zoom += dy / 500 (dragging down zooms in). Below 0.1 the zoom is set to
    // 0.1 and nothing else changes: the next step is measured from the same
    // anchor.
    bool zoomByMouse(float x, float y);
    // Translation (dx sx, -dy sy, 0) applied after the current pan, (sx,
    // sy) the pan scale: what lay under the pointer follows it.
    bool panByMouse(float x, float y);
    // The eye units of one pixel of the view along x and y (the pan is
    // applied after rotation and zoom, so no zoom enters); 1 / 100 each
    // until the view gives its own.
    void setPanScale(const vmath::Vector2<float>& scale) { m_panScale = scale; }
    // One wheel event (delta 120 per notch adds 0.1), from the zoom of the
    // current zoom matrix; false, with the zoom kept at 0.1 and the matrix
    // unchanged, when the zoom would fall below 0.1.
    bool wheelStep(int delta);
    // zoom = element 0 of the zoom matrix (after a shared zoom was taken).
    void syncZoomWithMatrix() { m_zoom = m_zoomMatrix.data[0]; }

    // Writes this view's state as the shared 3D view state, rendererId
    // becoming its owner.
    void pushViewState(std::uint16_t rendererId) const;
    // Takes the shared pan, zoom matrix and quaternions when a registration
    // exists and another view wrote them last, and becomes their owner;
    // returns whether it took them. The rotation matrix and the zoom factor
    // follow the quaternion and the zoom matrix taken.
    bool pullViewState(std::uint16_t rendererId);

    const vmath::Quaternion<float>& getQuaternion() const { return m_quaternion; }
    const vmath::Quaternion<float>& getLastGoodQuaternion() const { return m_lastGoodQuaternion; }
    float getZoom() const { return m_zoom; }
    const vmath::Matrix4f& getRotationMatrix() const { return m_rotationMatrix; }
    const vmath::Matrix4f& getZoomMatrix() const { return m_zoomMatrix; }
    const vmath::Matrix4f& getPanMatrix() const { return m_panMatrix; }
    // The translation of the last pan step alone (the registration 3D
    // view's panStep), identity after a reset.
    const vmath::Matrix4f& panStep() const { return m_panStepMatrix; }

    // Writes the rotation of q, normalised first (a quaternion without
    // length gives the identity), into the upper-left 3 x 3 of m, leaving its
    // other elements.
    static void writeRotation(const vmath::Quaternion<float>& q, vmath::Matrix4f& m);

    static constexpr float kMinimumZoom = 0.1f;

private:
    void moveAnchor(float x, float y);

    vmath::Vector2<float> m_lastMousePosition{0.0f, 0.0f};
    vmath::Vector2<float> m_panScale{0.01f, 0.01f};
    float m_zoom = 1.0f;
    int m_mouseTool = RotateTool;
    vmath::Quaternion<float> m_quaternion{1.0f, 0.0f, 0.0f, 0.0f};
    vmath::Quaternion<float> m_lastGoodQuaternion{1.0f, 0.0f, 0.0f, 0.0f};
    vmath::Matrix4f m_rotationMatrix;
    vmath::Matrix4f m_zoomMatrix;
    vmath::Matrix4f m_panMatrix;
    vmath::Matrix4f m_panStepMatrix;
    vmath::Matrix4f m_scaleMatrix;
};

#endif
