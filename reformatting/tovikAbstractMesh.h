#ifndef TOVIKABSTRACTMESH_H
#define TOVIKABSTRACTMESH_H

// The eleven operations through which the quadric decimation (Decimate)
// works on a triangle mesh. The order of the declarations is the order of
// the slots. There is no data and no virtual destructor: a mesh is deleted
// through its own type, never through this interface (the destructor is
// protected to keep it so).

#include "tovikHalfMeshRecords.h"

#include <vector>

class tovikAbstractMesh {
public:
    // Merges the target of h into its origin; the flag is ignored. Returns
    // 1 when the collapse was done, 0 when the mesh refused it unchanged.
    virtual int collapseEdge(tovikMeshHalfEdge* h, bool flag) = 0;
    // Whether collapseEdge(h) may merge the target of h into its origin.
    virtual bool isCollapsible(tovikMeshHalfEdge* h) = 0;
    // Whether the triangle of h has a quality below 0.49.
    virtual bool isBadTriangle(tovikMeshHalfEdge* h) = 0;
    // 1 done, 0 when the vertex is absent.
    virtual int setVGeneralPtr(VertexID id, void* pointer) = 0;
    virtual void* getVGeneralPtr(VertexID id) = 0;
    virtual VertexGeometry* getVGeomPtr(VertexID id) = 0;
    // Ids of the active triangles, ascending, appended to ids.
    virtual void getFaceIds(std::vector<int>& ids) = 0;
    // Ids of every vertex, ascending, appended to ids.
    virtual void getVertexIds(std::vector<int>& ids) = 0;
    // The three corner ids of a triangle in loop order, appended to ids.
    virtual void getFaceVertices(int faceId, std::vector<int>& ids) = 0;
    // One outgoing half-edge of the vertex; null when it has none or is absent.
    virtual tovikMeshHalfEdge* getVHalfdge(VertexID id) = 0;
    // Prints the mesh's records and the result of the connectivity check.
    virtual void checkConsistency() = 0;

protected:
    tovikAbstractMesh() = default;
    tovikAbstractMesh(const tovikAbstractMesh&) = default;
    tovikAbstractMesh& operator=(const tovikAbstractMesh&) = default;
    ~tovikAbstractMesh() = default;
};

#endif
