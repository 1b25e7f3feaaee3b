/*
 * Pulls each vertex along its own normal to the first sample that meets the threshold. A vertex is
 * converted to millimetres, tested at whole steps, then converted back and written in place. It
 * depends only on its own position and normal, so the visiting order does not matter. The stored
 * normals are read but not updated.
 */
#include "tovikMeshSnapping.h"

#include "tovikAcquisition.h"
#include "tovikHalfMesh.h"
#include "tovikVolumeFrame.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace tovikMeshSnapping {

namespace {

// The sample under a point in millimetres, or false outside the volume.
bool sampleAt(const tovikAcquisition& volume, const tovikVolumeFrame& frame, const float mm[3], float& value)
{
    std::size_t index[3];
    for (int i = 0; i < 3; ++i) {
        // At spacing 0.5, a coordinate of 3.2 mm gives 6.4 and so index 6. The negated comparisons
        // also reject NaN, which must not reach the integer cast.
        const float v = mm[i] / frame.s[i];
        if (!(v >= 0.0f) || !(v < frame.d[i]))
            return false;
        index[i] = static_cast<std::size_t>(v);
    }
    const std::size_t dx = volume.getDimensions(0), dy = volume.getDimensions(1);
    value = volume.getData()[(index[2] * dy + index[1]) * dx + index[0]];
    return true;
}

} // namespace

void snapToThreshold(tovikHalfMesh& mesh, const tovikAcquisition& volume, bool below, float threshold, float depth)
{
    if (volume.getData() == nullptr || volume.getDimensions(0) == 0 || volume.getDimensions(1) == 0
        || volume.getDimensions(2) == 0)
        return;
    const tovikVolumeFrame frame(volume);
    std::vector<int> ids;
    mesh.getVertexIds(ids);
    for (int id : ids) {
        VertexGeometry* g = mesh.getVGeomPtr(id);
        if (!g)
            continue;
        float* n = g->position();
        const float* normal = g->normal();
        float p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = frame.toMillimetres(n[i], i);
        // Kept when no sample matches. With depth 2.5 the steps tried are 0, 1 and 2, yet the
        // fallback moves the full 2.5.
        float step = depth;
        for (int c = 0; static_cast<float>(c) <= depth; ++c) {
            float q[3];
            for (int i = 0; i < 3; ++i)
                q[i] = p[i] - static_cast<float>(c) * normal[i];
            float value = 0.0f;
            // A point outside the volume does not end the walk, so a vertex that starts outside
            // can still match further in.
            if (sampleAt(volume, frame, q, value) && (below ? value <= threshold : value >= threshold)) {
                step = static_cast<float>(c);
                break;
            }
        }
        for (int i = 0; i < 3; ++i)
            n[i] = frame.toNormalised(p[i] - step * normal[i], i);
    }
}

} // namespace tovikMeshSnapping
