#ifndef TOVIKHALFMESHSTORE_H
#define TOVIKHALFMESHSTORE_H

// The owner of a mesh's records, and the program-wide id counter.
//
// A mesh never releases a record itself: removing one only detaches it, and
// a detached record stays valid as long as its store. Every tovikHalfMesh
// has a store of its own and makes its records, the VertexGeometry blocks
// handed to it and the FaceGeometry blocks of computeNormals there; the
// store goes with the mesh, so a surface that shares nothing gives its
// memory back when it is destroyed.
//
// A merge moves records from one mesh into another (insertVertexRecord and
// its kin), and a VertexGeometry block may be handed to two meshes; from
// then on two meshes hold the same records. Either joins the two stores
// into one, which lives until the last of the meshes that use it is
// destroyed: a record stays valid while any mesh holds it.
//
// Ids come from one counter shared by vertices, edges and faces of all
// meshes, starting at 1, so that records moved between meshes never collide
// and no id is 0 or negative. Ids that callers pass explicitly move the
// counter past them.
//
// A store is used by the thread of its mesh; stores of different meshes may
// be used from different threads (the registry of records and the counter
// are locked).

#include "tovikHalfMeshRecords.h"

#include <memory>

class tovikHalfMeshStore {
public:
    tovikHalfMeshStore();
    ~tovikHalfMeshStore();
    tovikHalfMeshStore(const tovikHalfMeshStore&) = delete;
    tovikHalfMeshStore& operator=(const tovikHalfMeshStore&) = delete;

    // A fresh id, never given before in this program.
    static int nextId();
    // Keeps nextId clear of an id chosen by a caller.
    static void reserveId(int id);

    tovikMeshVertex* newVertex();
    tovikMeshHalfEdge* newHalfEdge();
    tovikMeshEdge* newEdge();
    tovikMeshFace* newFace();
    FaceGeometry* newFaceGeometry();

    // Takes a caller's block (made with new VertexGeometry); adopting the
    // same block again does nothing. A block that another store already
    // holds joins the two stores.
    void adoptVertexGeometry(VertexGeometry* block);
    // Releases a block made by newFaceGeometry of this store; false (and
    // nothing done) for a block of other origin.
    bool releaseFaceGeometry(void* block);
    // Before a record of another mesh enters this store's mesh: joins the
    // record's store into this one. Nothing for a record of this store or
    // one that no store made.
    void joinStoreOf(const void* record);

private:
    struct Pool;
    Pool& pool() const;
    // Makes other (not joined into any pool) and this store's pool one.
    void join(Pool* other);

    // Forwarded to the pool it was joined into, if any.
    mutable std::shared_ptr<Pool> m_pool;
};

#endif
