/*
 * Cuts triangles with a slice plane and collects the crossings as 2D points. Corners are turned
 * into voxel coordinates, each edge is intersected there, and a hit is turned back into the scaled
 * coordinates of the plane's two in-plane axes. The plane's voxel coordinate is an argument, which
 * planeVoxel derives from a slice position. Points come out in triangle and edge order and are not
 * joined into a curve.
 */
#include "tovikCropContours.h"

#include "tovikCursorFrame.h"
#include "tovikView3DGeometry.h"

namespace tovikCropContours {

namespace {

// Axis normal to each plane and its two in-plane axes (horizontal,
// vertical).
const int kNormalAxis[3] = {2, 0, 1};
const int kInPlane[3][2] = {{0, 1}, {1, 2}, {0, 2}};

float toVoxel(float c, int axis, const Frame& frame)
{
    // Indexing from x needs the vector's components to lie next to each other in memory. With c =
    // 0.25, s = 0.5 and 100 voxels the result is 75; a scale of 0 gives the middle of the axis
    // instead of a division by zero.
    const float s = (&frame.scale.x)[axis], d = static_cast<float>(frame.dims[axis]);
    return s != 0.0f ? tovikCursorFrame::voxelsFromCorner(c, s, d) : 0.5f * d;
}

vmath::Vector3f voxelPoint(const vmath::Vector3f& p, const Frame& frame)
{
    return vmath::Vector3f(toVoxel(p.x, 0, frame), toVoxel(p.y, 1, frame), toVoxel(p.z, 2, frame));
}

float toView(float v, int axis, const Frame& frame)
{
    const int n = frame.dims[axis];
    return n != 0 ? tovikCursorFrame::coordinateOfVoxels(v, (&frame.scale.x)[axis], static_cast<float>(n)) : 0.0f;
}

void appendEdge(int plane, float voxel, const Frame& frame, const vmath::Vector3f& a, const vmath::Vector3f& b,
                std::vector<vmath::Vector2<float>>& out)
{
    vmath::Vector3f normal(0.0f, 0.0f, 0.0f), onPlane(0.0f, 0.0f, 0.0f), p;
    (&normal.x)[kNormalAxis[plane]] = 1.0f;
    (&onPlane.x)[kNormalAxis[plane]] = voxel;
    if (tovikView3DGeometry::intersectSegmentPlane(normal, onPlane, a, b, p) == 0)
        return;
    const int h = kInPlane[plane][0], v = kInPlane[plane][1];
    float x = toView((&p.x)[h], h, frame);
    float y = toView((&p.x)[v], v, frame);
    if (plane == 0)
        y = -y;
    out.emplace_back(x, y);
}

} // namespace

// With dims[1] = 100, coronal position 1 gives 99.5 and position 100 gives 0.5; on the other
// planes position 1 gives 0.5.
float planeVoxel(int plane, int position, const Frame& frame)
{
    // Slices count from 1 and show their voxels' centres: slice n of an
    // axis is voxel coordinate n - 0.5 (the coronal one from the far end).
    if (plane == 2)
        return static_cast<float>(frame.dims[1] - position) + 0.5f;
    return static_cast<float>(position) - 0.5f;
}

void appendTriangleCrossings(int plane, float voxel, const Frame& frame, const vmath::Vector3f& a,
                             const vmath::Vector3f& b, const vmath::Vector3f& c,
                             std::vector<vmath::Vector2<float>>& out)
{
    // The plane number indexes the axis tables in appendEdge, so a value outside 0 to 2 has to
    // stop here.
    if (plane < 0 || plane > 2)
        return;
    const vmath::Vector3f va = voxelPoint(a, frame), vb = voxelPoint(b, frame), vc = voxelPoint(c, frame);
    appendEdge(plane, voxel, frame, va, vb, out);
    appendEdge(plane, voxel, frame, vb, vc, out);
    appendEdge(plane, voxel, frame, vc, va, out);
}

std::vector<vmath::Vector2<float>> triangleListCrossings(int plane, float voxel, const Frame& frame,
                                                         const std::vector<float>& triangles)
{
    std::vector<vmath::Vector2<float>> out;
    // Written as a sum because size() - 9 would wrap round for a list of fewer than nine floats. A
    // list of 20 floats gives two triangles.
    for (std::size_t i = 0; i + 9 <= triangles.size(); i += 9) {
        const float* t = &triangles[i];
        appendTriangleCrossings(plane, voxel, frame, vmath::Vector3f(t[0], t[1], t[2]),
                                vmath::Vector3f(t[3], t[4], t[5]), vmath::Vector3f(t[6], t[7], t[8]), out);
    }
    return out;
}

} // namespace tovikCropContours
