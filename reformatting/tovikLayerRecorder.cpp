/*
 * Splits the work of recording a build into a gathering step and a copying step. The take calls
 * replace the held loop or face list with pointers into the mesh, and each record call reads the
 * positions through those pointers as they stand at that moment. The mesh must therefore keep its
 * geometry and face records alive until the last record call, and the take calls must come first.
 */
#include "tovikLayerRecorder.h"

#include "tovikControl.h"

#include <iostream>
#include <utility>

tovikLayerRecorder::tovikLayerRecorder(std::vector<float>* triangleLayers, std::vector<float>* loopLayers,
                                       std::string builder)
    : m_triangleLayers(triangleLayers), m_loopLayers(loopLayers), m_builder(std::move(builder))
{
    for (int k = 0; k < tovikControl::layerSlotCount; ++k) {
        m_triangleLayers[k].clear();
        m_loopLayers[k].clear();
    }
}

void tovikLayerRecorder::takeOuterLoop(tovikHalfMesh& mesh)
{
    m_loop.clear();
    tovikHalfMesh::HalfEdge* start = mesh.getOuterLoopHalfedge();
    // Two half-edges per edge, so a chain of next links that never returns to its start still
    // ends.
    const std::size_t bound = 2 * static_cast<std::size_t>(mesh.getEdgeCount()) + 2;
    tovikHalfMesh::HalfEdge* h = start;
    for (std::size_t steps = 0; h && h->vertex && steps < bound; ++steps) {
        m_loop.push_back(h->vertex->GeomPtr);
        h = h->next;
        // Stops before the first vertex is entered again: a triangle's loop holds three entries,
        // not four.
        if (h == start)
            break;
    }
}

void tovikLayerRecorder::takeLoop(tovikHalfMesh& mesh, const std::vector<int>& ids)
{
    m_loop.clear();
    for (int id : ids)
        m_loop.push_back(mesh.getVGeomPtr(id));
}

void tovikLayerRecorder::takeFaces(tovikHalfMesh& mesh, const std::vector<int>& ids)
{
    m_faces.clear();
    std::vector<int> corners;
    for (int id : ids) {
        corners.clear();
        mesh.getFaceVertices(id, corners);
        m_faces.push_back({mesh.getFace(id),
                           {mesh.getVGeomPtr(corners[0]), mesh.getVGeomPtr(corners[1]), mesh.getVGeomPtr(corners[2])}});
    }
}

bool tovikLayerRecorder::record(int k)
{
    if (k < 0 || k >= tovikControl::layerSlotCount) {
        if (!m_reportedFull)
            std::cerr << m_builder << " -> only " << tovikControl::layerSlotCount
                      << " layers can be kept; the deeper ones are left out" << std::endl;
        // Set on the first refusal, so later layers out of range return false silently.
        m_reportedFull = true;
        return false;
    }
    std::vector<float>& loop = m_loopLayers[k];
    // Recording the same k again appends after what the slot already holds.
    loop.reserve(loop.size() + 3 * m_loop.size());
    for (const VertexGeometry* v : m_loop)
        loop.insert(loop.end(), v->position(), v->position() + 3);
    std::vector<float>& triangles = m_triangleLayers[k];
    triangles.reserve(triangles.size() + 9 * m_faces.size());
    for (const Face& f : m_faces) {
        // Activity is tested at each layer, so a face deactivated between two calls is missing
        // from the later layer only.
        if (!f.face || !f.face->active)
            continue;
        for (const VertexGeometry* c : f.corners)
            triangles.insert(triangles.end(), c->position(), c->position() + 3);
    }
    return true;
}
