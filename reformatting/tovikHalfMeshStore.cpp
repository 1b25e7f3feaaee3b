#include "tovikHalfMeshStore.h"

#include <cstdlib>
#include <limits>

tovikHalfMeshStore& tovikHalfMeshStore::instance()
{
    // Never destroyed: meshes held by static objects may outlive any static
    // destructor of ours, and what is left at exit stays reachable.
    static tovikHalfMeshStore* store = new tovikHalfMeshStore;
    return *store;
}

int tovikHalfMeshStore::nextId()
{
    return m_nextId++;
}

void tovikHalfMeshStore::reserveId(int id)
{
    if (id >= m_nextId && id < std::numeric_limits<int>::max())
        m_nextId = id + 1;
}

tovikMeshVertex* tovikHalfMeshStore::newVertex()
{
    m_vertices.emplace_back();
    return &m_vertices.back();
}

tovikMeshHalfEdge* tovikHalfMeshStore::newHalfEdge()
{
    m_halfEdges.emplace_back();
    return &m_halfEdges.back();
}

tovikMeshEdge* tovikHalfMeshStore::newEdge()
{
    m_edges.emplace_back();
    return &m_edges.back();
}

tovikMeshFace* tovikHalfMeshStore::newFace()
{
    m_faces.emplace_back();
    return &m_faces.back();
}

FaceGeometry* tovikHalfMeshStore::newFaceGeometry()
{
    FaceGeometry* block = new FaceGeometry;
    m_faceGeometry.insert(block);
    return block;
}

void tovikHalfMeshStore::adoptVertexGeometry(VertexGeometry* block)
{
    if (block)
        m_adoptedGeometry.insert(block);
}

bool tovikHalfMeshStore::releaseFaceGeometry(void* block)
{
    auto it = m_faceGeometry.find(static_cast<FaceGeometry*>(block));
    if (it == m_faceGeometry.end())
        return false;
    delete *it;
    m_faceGeometry.erase(it);
    return true;
}

void tovikHalfMeshStore::meshCreated()
{
    ++m_liveMeshes;
}

void tovikHalfMeshStore::meshDestroyed()
{
    if (m_liveMeshes > 0 && --m_liveMeshes == 0)
        releaseAll();
}

void tovikHalfMeshStore::releaseAll()
{
    for (VertexGeometry* block : m_adoptedGeometry)
        delete block;
    m_adoptedGeometry.clear();
    for (FaceGeometry* block : m_faceGeometry)
        delete block;
    m_faceGeometry.clear();
    for (tovikMeshEdge& edge : m_edges)
        std::free(edge.data);
    m_vertices.clear();
    m_halfEdges.clear();
    m_edges.clear();
    m_faces.clear();
    // The id counter keeps counting: ids stay unique for the whole program.
}
