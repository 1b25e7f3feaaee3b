#ifndef TOVIKHALFMESHSTORE_H
#define TOVIKHALFMESHSTORE_H

// Program-wide owner of the records of every tovikHalfMesh, and the
// program-wide id counter.
//
// A mesh never releases a record: removing one only detaches it, and after
// a merge two meshes hold the same records. So records are not owned by the
// mesh that made them but by this store, and all of them stay valid while
// any mesh exists. When the last mesh of the program is destroyed no mesh can
// hold a record any more, and the store releases everything at once (a
// reformatting reset, which deletes every surface, gives the memory back).
//
// Ids come from one counter shared by vertices, edges and faces of all
// meshes, starting at 1, so that records moved between meshes never collide
// and no id is 0 or negative. Ids that callers pass explicitly move the
// counter past them.
//
// GUI thread only (as the meshes); not locked.

#include "tovikHalfMeshRecords.h"

#include <deque>
#include <unordered_set>

class tovikHalfMeshStore {
public:
    static tovikHalfMeshStore& instance();

    // A fresh id, never given before in this program.
    int nextId();
    // Keeps nextId clear of an id chosen by a caller.
    void reserveId(int id);

    tovikMeshVertex* newVertex();
    tovikMeshHalfEdge* newHalfEdge();
    tovikMeshEdge* newEdge();
    tovikMeshFace* newFace();
    FaceGeometry* newFaceGeometry();

    // Takes a caller's block (made with new VertexGeometry); adopting the
    // same block again does nothing.
    void adoptVertexGeometry(VertexGeometry* block);
    // Releases a block made by newFaceGeometry; false (and nothing done)
    // for a block of other origin.
    bool releaseFaceGeometry(void* block);

    void meshCreated();
    void meshDestroyed();
    int liveMeshCount() const { return m_liveMeshes; }

private:
    tovikHalfMeshStore() = default;
    void releaseAll();

    int m_nextId = 1;
    int m_liveMeshes = 0;
    // deque: growth never moves an element, so record addresses stay valid.
    std::deque<tovikMeshVertex> m_vertices;
    std::deque<tovikMeshHalfEdge> m_halfEdges;
    std::deque<tovikMeshEdge> m_edges;
    std::deque<tovikMeshFace> m_faces;
    std::unordered_set<VertexGeometry*> m_adoptedGeometry;
    std::unordered_set<FaceGeometry*> m_faceGeometry;
};

#endif
