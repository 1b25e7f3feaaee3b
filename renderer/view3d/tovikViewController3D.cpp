/*
 * Turns mouse and wheel steps into rotation, zoom and pan matrices and trades that state with
 * other views through tovikControl. applyTool picks the step for the current tool; an accepted
 * mouse step updates its matrix and then moves the anchor, so the following step measures from
 * there. Rotation accumulates in the quaternion, from which its matrix is derived, pan accumulates
 * in its matrix, and zoom in a single factor. pushViewState and pullViewState use a shared owner
 * id to tell which view holds the current state.
 */
#include "tovikViewController3D.h"

#include "tovikControl.h"
#include "tovikRayCastGeometry.h"

#include <cmath>

namespace {
// cos and sin of 1.5 degrees: each rotation step turns by 3 degrees.
const float kStepCos = 0.99965733f;
const float kStepSin = 0.026176948f;
}

tovikViewController3D::tovikViewController3D() = default;

void tovikViewController3D::reset()
{
    m_quaternion = m_lastGoodQuaternion = vmath::Quaternion<float>(1.0f, 0.0f, 0.0f, 0.0f);
    m_scaleMatrix = m_panStepMatrix = m_zoomMatrix = m_panMatrix = m_rotationMatrix = vmath::Matrix4f();
    m_zoom = 1.0f;
}

void tovikViewController3D::moveAnchor(float x, float y)
{
    m_lastMousePosition = vmath::Vector2<float>(std::round(x), std::round(y));
}

bool tovikViewController3D::applyTool(float x, float y)
{
    switch (m_mouseTool) {
    case ZoomTool:
        return zoomByMouse(x, y);
    case RotateTool:
        return rotateByMouse(x, y);
    case PanTool:
        return panByMouse(x, y);
    default:
        return false;
    }
}

bool tovikViewController3D::rotateByMouse(float x, float y)
{
    const float dx = x - m_lastMousePosition.x;
    const float dy = y - m_lastMousePosition.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    vmath::Quaternion<float> next;
    // A zero length gives no axis, and an infinite or NaN one would spread into the quaternion.
    bool good = length > 0.0f && std::isfinite(length);
    if (good) {
        // The axis (dy, dx, 0) is perpendicular to the drag because widget y points down. Dividing
        // by the length removes the distance: dx 3 and dy 4 give 0.8 and 0.6 times kStepSin.
        const float ax = kStepSin * dy / length, ay = kStepSin * dx / length, az = 0.0f;
        const vmath::Quaternion<float>& q = m_quaternion;
        // Quaternion product with the step on the left, so the turn is about the screen's axes and
        // not about axes already turned with the volume.
        next = vmath::Quaternion<float>(kStepCos * q.w - ax * q.v.x - ay * q.v.y - az * q.v.z,
                                        kStepCos * q.v.x + ax * q.w + ay * q.v.z - az * q.v.y,
                                        kStepCos * q.v.y - ax * q.v.z + ay * q.w + az * q.v.x,
                                        kStepCos * q.v.z + ax * q.v.y - ay * q.v.x + az * q.w);
        // Products of unit quaternions drift from unit length in floats; a
        // drifted quaternion would scale the view as well as turn it.
        const float norm = next.length();
        good = norm > 0.0f && std::isfinite(norm);
        if (good)
            next = next * (1.0f / norm);
    }
    if (!good) {
        m_quaternion = m_lastGoodQuaternion;
        m_quaternion.w = static_cast<float>(static_cast<double>(m_quaternion.w) + 0.001);
        return false;
    }
    m_quaternion = next;
    writeRotation(m_quaternion, m_rotationMatrix);
    moveAnchor(x, y);
    m_lastGoodQuaternion = m_quaternion;
    return true;
}

bool tovikViewController3D::zoomByMouse(float x, float y)
{
    // The change is added, not multiplied: 50 pixels down takes 1.0 to 1.1 and 2.0 to 2.1.
    m_zoom += (y - m_lastMousePosition.y) / 500.0f;
    if (m_zoom < kMinimumZoom) {
        m_zoom = kMinimumZoom;
        return false;
    }
    m_scaleMatrix = vmath::Matrix4f::createScale(m_zoom, m_zoom, m_zoom);
    m_zoomMatrix = m_scaleMatrix;
    moveAnchor(x, y);
    return true;
}

bool tovikViewController3D::panByMouse(float x, float y)
{
    const float dx = x - m_lastMousePosition.x;
    const float dy = y - m_lastMousePosition.y;
    // The sign of dy flips because widget y runs down and eye y up. At a scale of 0.01, 20 pixels
    // right and 10 down give (0.2, -0.1).
    m_panStepMatrix = vmath::Matrix4f::createTranslation(dx * m_panScale.x, -dy * m_panScale.y, 0.0f, 1.0f);
    m_panMatrix = m_panStepMatrix * m_panMatrix;
    moveAnchor(x, y);
    return true;
}

bool tovikViewController3D::wheelStep(int delta)
{
    // Starts from the zoom last written to the matrix, so a factor that zoomByMouse clamped
    // without updating the matrix is discarded here.
    syncZoomWithMatrix();
    m_zoom += static_cast<float>(delta) / 1200.0f;
    if (m_zoom < kMinimumZoom) {
        m_zoom = kMinimumZoom;
        return false;
    }
    m_scaleMatrix = vmath::Matrix4f::createScale(m_zoom, m_zoom, m_zoom);
    m_zoomMatrix = m_scaleMatrix;
    return true;
}

void tovikViewController3D::pushViewState(std::uint16_t rendererId) const
{
    tovikControl::rotationOwnerView = static_cast<std::int16_t>(rendererId);
    // The shared names do not match their contents: this one carries the pan and
    // viewRotationMatrix the zoom. pullViewState reads the same pairing, so both must change
    // together.
    tovikControl::viewRotationAccumulated = m_panMatrix;
    tovikControl::viewRotationMatrix = m_zoomMatrix;
    writeRotation(m_quaternion, tovikControl::viewRotationCurrent);
    tovikControl::lastRotationQuaternion = m_quaternion;
    tovikControl::rotationQuaternion = m_lastGoodQuaternion;
}

bool tovikViewController3D::pullViewState(std::uint16_t rendererId)
{
    const std::int16_t id = static_cast<std::int16_t>(rendererId);
    if (!tovikControl::registrationDone || tovikControl::rotationOwnerView == id)
        return false;
    // Claiming ownership makes a repeated call return false until another view becomes the owner.
    tovikControl::rotationOwnerView = id;
    m_panMatrix = tovikControl::viewRotationAccumulated;
    m_zoomMatrix = tovikControl::viewRotationMatrix;
    m_quaternion = tovikControl::lastRotationQuaternion;
    m_lastGoodQuaternion = tovikControl::rotationQuaternion;
    // The view now owns the shared state, so its renderer will not take it
    // by itself: the view's own rotation and zoom follow what it took.
    writeRotation(m_quaternion, m_rotationMatrix);
    syncZoomWithMatrix();
    return true;
}

void tovikViewController3D::writeRotation(const vmath::Quaternion<float>& q, vmath::Matrix4f& m)
{
    const vmath::Matrix4f r = tovikRayCastGeometry::rotationOfQuaternion(q);
    // Elements 3, 7, 11 and the fourth column are skipped, so a translation held in m survives.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.data[4 * column + row] = r.data[4 * column + row];
}
