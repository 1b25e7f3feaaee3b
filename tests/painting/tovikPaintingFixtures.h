#ifndef TOVIKPAINTINGFIXTURES_H
#define TOVIKPAINTINGFIXTURES_H

// Painted masks over a flat head: a W x H window whose paint matrix maps the
// model square [-1, 1]^2 onto the window (orthographic, depth = (1 - z) / 2),
// so that a painted pixel (x, y) lifts to model (2x / W - 1, 2y / H - 1, z).

#include "tovikHalfMesh.h"
#include "tovikPaintedSurface.h"
#include "tovikSurfaceCrop.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace painting {

struct Window {
    int width, height;
    std::vector<std::uint8_t> mask;
    std::vector<float> depth;
    Window(int w, int h, float surfaceDepth = 0.3f)
        : width(w), height(h), mask(std::size_t(w) * h, 0), depth(std::size_t(w) * h, surfaceDepth)
    {
    }
    void paintDisc(float cx, float cy, float radius, std::uint8_t value = 1)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (std::hypot(x - cx, y - cy) <= radius)
                    mask[std::size_t(y) * width + x] = value;
    }
    tovikPaintCapture capture() const
    {
        tovikPaintCapture c;
        c.width = width;
        c.height = height;
        c.mask = mask.data();
        c.depth = depth.data();
        c.viewport[0] = 0;
        c.viewport[1] = 0;
        c.viewport[2] = width;
        c.viewport[3] = height;
        // Model (x, y, z) to clip (x, y, -z): window depth (1 - z) / 2.
        c.paintMatrix.identity();
        c.paintMatrix.data[10] = -1.0f;
        return c;
    }
};

// Boundary loops of a mesh: cycles of half-edges on the outer loop.
inline int boundaryLoopCount(tovikHalfMesh& mesh)
{
    std::vector<tovikMeshEdge*> edges;
    mesh.getEdges(edges);
    std::set<tovikMeshHalfEdge*> seen;
    int loops = 0;
    for (tovikMeshEdge* e : edges)
        for (tovikMeshHalfEdge* h : {e->halfedge, e->halfedge ? e->halfedge->twin : nullptr}) {
            if (h == nullptr || h->face != mesh.getOuterLoop() || seen.count(h))
                continue;
            ++loops;
            tovikMeshHalfEdge* x = h;
            for (int steps = 0; steps < 100000 && !seen.count(x); ++steps) {
                seen.insert(x);
                x = x->next;
            }
        }
    return loops;
}

inline int triangleCount(tovikHalfMesh& mesh)
{
    std::vector<int> ids;
    mesh.getFaceIds(ids);
    return int(ids.size());
}

// The crop the phantom tests use: a 128-voxel extent, half-voxel depth
// steps from 10 mm, a dura thickness of 20 mm.
inline tovikCropSettings phantomCropSettings()
{
    tovikCropSettings settings;
    settings.maxExtent = 128;
    settings.depthStep = 0.5f;
    settings.cropRangeStart = 10;
    settings.duraThickness = 20;
    return settings;
}

} // namespace painting

#endif
