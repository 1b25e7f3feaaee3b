/*
 * Keeps a triangle mesh as half-edges: an edge is a pair of opposite half-edges, each starting at
 * its own vertex and lying either on a triangle or on the outer loop that stands for the open
 * border. Vertices go in first; addFace then finds or makes the three sides and relinks the border
 * around the new triangle. Lookups, normals and valences rest on walking the ring of half-edges
 * that leave a vertex, so one wrong link spoils them all. Maps give access to records by id, while
 * the store creates the records. After building, updateOuterLoop picks a border start and
 * checkConsistency verifies the result.
 */
#include "tovikHalfMesh.h"

#include "tovikHalfMeshStore.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <queue>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace {

// A null face is neither outer nor a triangle, so the callers can hand over a half-edge's face
// without testing it first.
bool isOuter(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kOuterLoop;
}

bool isTriangle(const tovikMeshFace* face)
{
    return face && face->type == tovikMeshFace::kTriangle;
}

// The record under id, or null after one line "<name> <id> does not
// exist." per name.
template <class Table>
auto lookup(const Table& map, int id, std::ostream& out, std::initializer_list<const char*> names)
{
    auto record = map.get(id);
    if (!record)
        for (const char* name : names)
            out << name << " " << id << " does not exist." << std::endl;
    return record;
}

// Unit normal of a triangle from its loop's positions (the winding of its
// half-edges); false for a triangle without positions or of zero area.
bool faceNormalOf(const tovikMeshFace* f, float n[3])
{
    // Follows next twice without a test, so the face must already have a proper loop of three;
    // checkConsistency makes sure of that by running checkConnectivity first.
    const tovikMeshHalfEdge* h = f->halfedge;
    const tovikMeshVertex* corners[3] = {h->vertex, h->next->vertex, h->next->next->vertex};
    for (const tovikMeshVertex* v : corners)
        if (!v->GeomPtr)
            return false;
    const float* a = corners[0]->GeomPtr->position();
    const float* b = corners[1]->GeomPtr->position();
    const float* c = corners[2]->GeomPtr->position();
    // The differences are taken in double because float subtraction of nearby corners would lose
    // digits that the area test below depends on.
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    const double scale = u[0] * u[0] + u[1] * u[1] + u[2] * u[2] + v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // The cross product's length is twice the area and scale is a sum of squared side lengths, so
    // the ratio does not depend on the size of the mesh. Legs of 3 and 4 give 12 against 1e-9 *
    // 25; three equal corners give 0 > 0 and are refused. The negated form also refuses NaN.
    if (!(length > 1e-9 * scale))
        return false;
    for (int i = 0; i < 3; ++i)
        n[i] = float(x[i] / length);
    return true;
}

// A pair made by addEdge and not linked into any loop yet.
bool isUnlinked(const tovikMeshHalfEdge* h)
{
    // A fresh pair is a loop of two, h to twin and back to h, whereas a half-edge along a triangle
    // or its border goes on to a different edge.
    return h->next == h->twin;
}

} // namespace

// ---------------------------------------------------------------------------
// Walks

size_t tovikHalfMesh::walkBound() const
{
    // Two half-edges per edge plus a margin: a sound loop cannot be longer, so a walk that reaches
    // this count is circling without meeting its start. One triangle has 3 edges, which gives 8.
    return 2 * m_edges.size() + 2;
}

void tovikHalfMesh::reportBrokenRing(const char* operation, const HalfEdge* start) const
{
    std::cerr << "tovikHalfMesh::" << operation << " -> the ring of vertex "
              << (start && start->vertex ? start->vertex->id : -1) << " does not close" << std::endl;
}

tovikHalfMesh::HalfEdge* tovikHalfMesh::boundaryOutgoing(HalfEdge* start) const
{
    // Stays null when the whole ring lies on triangles, that is, when the vertex is interior and
    // has no gap where another triangle could be attached.
    HalfEdge* found = nullptr;
    walkRing(start, [&](HalfEdge* h) {
        if (isOuter(h->face)) {
            found = h;
            return true;
        }
        return false;
    });
    return found;
}

// ---------------------------------------------------------------------------
// Life

tovikHalfMesh::tovikHalfMesh() : m_store(std::make_unique<tovikHalfMeshStore>())
{
    // The outer loop is an ordinary face record with its own id and sits in m_faces beside the
    // triangles. Code that goes through that map must therefore look at the type, as getFaceIds
    // does.
    m_outerLoop = m_store->newFace();
    m_outerLoop->id = tovikHalfMeshStore::nextId();
    m_outerLoop->type = Face::kOuterLoop;
    m_faces.insert_or_assign(m_outerLoop->id, m_outerLoop);
}

tovikHalfMesh::~tovikHalfMesh()
{
    // Clearing drops the pointers held by the maps; the records themselves belong to the store,
    // which may still be tied to that of another mesh.
    m_vertices.clear();
    m_edges.clear();
    m_faces.clear();
}

int tovikHalfMesh::chooseId(int requested)
{
    // -1 asks for a generated id. Vertices, edges and faces draw from the same generator, so the
    // ids of one kind need not be consecutive. An id chosen by the caller is passed to reserveId.
    if (requested == -1)
        return tovikHalfMeshStore::nextId();
    tovikHalfMeshStore::reserveId(requested);
    return requested;
}

// ---------------------------------------------------------------------------
// Adding

VertexID tovikHalfMesh::addVertex(VertexID id, VertexGeometry* geometry)
{
    // A taken id is refused before anything is made, and the geometry has then not been handed to
    // the store. A generated id skips this test.
    if (id != -1 && m_vertices.count(id))
        return -1;
    Vertex* v = m_store->newVertex();
    v->id = chooseId(id);
    v->GeomPtr = geometry;
    v->fitIndices[0] = -1;
    v->fitIndices[2] = -1;
    m_store->adoptVertexGeometry(geometry);
    m_vertices.insert_or_assign(v->id, v);
    return v->id;
}

tovikHalfMesh::HalfEdge* tovikHalfMesh::newHalfEdgePair(Vertex* a, Vertex* b, Edge** edgeOut)
{
    // Makes h from a to b and its twin from b to a. The vertices' own halfedge pointers are left
    // alone, because addFace still needs them to tell a vertex without edges from one already in
    // use.
    HalfEdge* h = m_store->newHalfEdge();
    HalfEdge* t = m_store->newHalfEdge();
    Edge* e = m_store->newEdge();
    e->id = tovikHalfMeshStore::nextId();
    e->halfedge = h;
    h->vertex = a;
    t->vertex = b;
    h->twin = t;
    t->twin = h;
    // Until a triangle uses it, the pair closes on itself, which is the state isUnlinked
    // recognises.
    h->next = h->prev = t;
    t->next = t->prev = h;
    // Both directions begin on the outer loop; makeFace later moves one of them onto the triangle.
    h->face = t->face = m_outerLoop;
    h->edge = t->edge = e;
    m_edges.insert_or_assign(e->id, e);
    if (edgeOut)
        *edgeOut = e;
    return h;
}

tovikHalfMesh::HalfEdge* tovikHalfMesh::addEdge(VertexID a, VertexID b)
{
    Vertex* va = m_vertices.get(a);
    if (!va) {
        std::cerr << "Add vertex " << a << " before." << std::endl;
        return nullptr;
    }
    Vertex* vb = m_vertices.get(b);
    if (!vb) {
        std::cerr << "Add vertex " << b << " before." << std::endl;
        return nullptr;
    }
    // The answer is directed: it starts at a even when the edge was first made from b to a, so
    // callers may rely on its vertex being a.
    if (HalfEdge* existing = getHalfedge(a, b))
        return existing;
    return newHalfEdgePair(va, vb, nullptr);
}

int tovikHalfMesh::addFace(int id, VertexID a, VertexID b, VertexID c, void* data)
{
    // The triangle is built in four stages: decide whether it can be accepted, find or make the
    // sides, queue the link changes, then apply them and create the face. A given id already in
    // use ends the call at once; -1 lets makeFace generate one.
    if (id != -1 && m_faces.count(id))
        return -1;

    Vertex* ia = m_vertices.get(a);
    Vertex* ib = m_vertices.get(b);
    Vertex* ic = m_vertices.get(c);
    const bool allPresent = ia && ib && ic;
    HalfEdge* sides[3] = {nullptr, nullptr, nullptr};

    if (allPresent) {
        // Everything that can refuse the triangle is decided here, before
        // any edge is made, so that a refusal leaves the mesh as it was.
        if (a == b || b == c || c == a) {
            std::cerr << "tovikHalfMesh::addFace -> the corners " << a << ", " << b << ", " << c
                      << " are not three distinct vertices" << std::endl;
            return -1;
        }
        // The sides are looked up in the direction a to b to c, but the triangle will occupy their
        // twins. The half-edges found here stay on, or become, the far side of each edge.
        sides[0] = getHalfedge(a, b);
        sides[1] = getHalfedge(b, c);
        sides[2] = getHalfedge(c, a);
        const VertexID from[3] = {a, b, c};
        const VertexID to[3] = {b, c, a};
        bool willBeNew[3];
        for (int i = 0; i < 3; ++i) {
            // The twin has to be free, which allows two triangles per edge and makes neighbours
            // wind alike. After (1, 2, 3) has taken 2 to 1, a neighbour across that edge must be
            // given as (2, 1, 4); (1, 2, 4) would want 2 to 1 again and is refused.
            if (sides[i] && !isOuter(sides[i]->twin->face)) {
                std::cerr << "tovikHalfMesh::addFace -> the side " << to[i] << "-" << from[i]
                          << " already belongs to a triangle" << std::endl;
                return -1;
            }
            // An existing pair that is not linked yet counts as new, since it needs the same
            // splicing into the border as one made now.
            willBeNew[i] = !sides[i] || isUnlinked(sides[i]);
        }
        // Where both sides at a corner exist, the triangle takes their two
        // boundary half-edges, which must follow each other on the boundary;
        // otherwise the loops around them would be cut.
        for (int i = 0; i < 3; ++i) {
            // For i = 0 these are a to b and c to a, whose twins b to a and a to c will be
            // consecutive in the triangle. If the border goes from b to a to some other vertex
            // first, a further fan sits between them and the triangle cannot close this corner.
            HalfEdge* leaving = sides[i];
            HalfEdge* arriving = sides[(i + 2) % 3];
            if (!willBeNew[i] && !willBeNew[(i + 2) % 3] && leaving->twin->next != arriving->twin) {
                std::cerr << "tovikHalfMesh::addFace -> at vertex " << from[i]
                          << " the two sides do not follow each other on the boundary" << std::endl;
                return -1;
            }
        }
        // Corner i joins side i (leaving it) with side i+2 (arriving): a new
        // side at a vertex that already has edges must be linked next to a
        // boundary half-edge of that vertex.
        Vertex* corners[3] = {ia, ib, ic};
        for (int i = 0; i < 3; ++i) {
            if (!willBeNew[i])
                continue;
            Vertex* u = corners[i];
            Vertex* v = corners[(i + 1) % 3];
            // The border has to be searched only when both sides meeting at a used vertex are new;
            // with one existing side, that side shows where to splice. These conditions mirror the
            // branches of the corner lambda below, which uses boundaryOutgoing's answer without a
            // null test, so the two must be changed together.
            const bool needU = u->halfedge && willBeNew[(i + 2) % 3];
            const bool needV = v->halfedge && willBeNew[(i + 1) % 3];
            Vertex* missing = nullptr;
            if (needU && !boundaryOutgoing(u->halfedge))
                missing = u;
            else if (needV && !boundaryOutgoing(v->halfedge))
                missing = v;
            if (missing) {
                std::cerr << "tovikHalfMesh::addFace -> vertex " << missing->id << " has no free boundary edge"
                          << std::endl;
                return -1;
            }
        }
    }

    // With the three corners present these are addEdge's answers: the sides
    // found above, or new pairs (which no ring walk sees until linked).
    HalfEdge* ab = allPresent ? (sides[0] ? sides[0] : newHalfEdgePair(ia, ib, nullptr)) : addEdge(a, b);
    HalfEdge* bc = allPresent ? (sides[1] ? sides[1] : newHalfEdgePair(ib, ic, nullptr)) : addEdge(b, c);
    HalfEdge* ca = allPresent ? (sides[2] ? sides[2] : newHalfEdgePair(ic, ia, nullptr)) : addEdge(c, a);
    if (!ab || !bc || !ca)
        return -1;

    // Taken before any link changes, because isUnlinked reads the very next pointers that the
    // queue is about to overwrite.
    const bool newAB = isUnlinked(ab);
    const bool newBC = isUnlinked(bc);
    const bool newCA = isUnlinked(ca);
    auto isNew = [&](HalfEdge* h) { return (h == ab && newAB) || (h == bc && newBC) || (h == ca && newCA); };

    // Links are worked out on the mesh as it is now and applied afterwards,
    // in the order queued.
    // At most four links per new side and six for the triangle.
    std::pair<HalfEdge**, HalfEdge*> queue[18];
    int queued = 0;
    // Links are queued because corner searches the border with boundaryOutgoing. Were p linked in
    // at once, it would itself be an outgoing border half-edge of u, and the search made for the
    // next side could return it instead of the old border.
    auto link = [&](HalfEdge** field, HalfEdge* value) { queue[queued++] = {field, value}; };
    auto corner = [&](Vertex* u, Vertex* v, HalfEdge* p, HalfEdge* q, HalfEdge* r) {
        if (!isNew(p))
            return;
        HalfEdge* before;
        // Finds what comes before p on the border at u. At a fresh vertex it is the triangle's own
        // side r. If r is new too, p follows the border half-edge that arrives at u. If r exists,
        // its twin is about to leave the border, so p takes that twin's place after its
        // predecessor.
        if (!u->halfedge)
            before = r;
        else if (isNew(r))
            before = boundaryOutgoing(u->halfedge)->prev;
        else
            before = r->twin->prev;
        link(&p->prev, before);
        link(&before->next, p);
        HalfEdge* after;
        // The same choice at the far end v: the side q at a fresh vertex, the old border leaving v
        // when q is new as well, otherwise whatever followed q's twin.
        if (!v->halfedge)
            after = q;
        else if (isNew(q))
            after = boundaryOutgoing(v->halfedge);
        else
            after = q->twin->next;
        link(&p->next, after);
        link(&after->prev, p);
    };
    Vertex* va = ab->vertex;
    Vertex* vb = bc->vertex;
    Vertex* vc = ca->vertex;
    const bool anyNew = newAB || newBC || newCA;
    if (anyNew) {
        corner(va, vb, ab, bc, ca);
        corner(vb, vc, bc, ca, ab);
        corner(vc, va, ca, ab, bc);
    }
    // The twins form the inner loop b to a, a to c, c to b, the reverse of the order given to
    // addFace.
    HalfEdge* A = ab->twin;
    HalfEdge* B = bc->twin;
    HalfEdge* C = ca->twin;
    link(&A->next, C);
    link(&C->prev, A);
    link(&A->prev, B);
    link(&B->next, A);
    link(&C->next, B);
    link(&B->prev, C);
    // Order matters where a field is queued more than once: the inner loop comes last, so its
    // links win over what the corners wrote.
    for (int i = 0; i < queued; ++i)
        *queue[i].first = queue[i].second;
    // Set only after the links are in place, since corner reads a null halfedge as a fresh vertex.
    // When no side is new, the triangle fills a hole and the corners keep the half-edges they had.
    if (anyNew) {
        va->halfedge = ab;
        vb->halfedge = bc;
        vc->halfedge = ca;
    }
    return makeFace(id, ab, bc, ca, data);
}

int tovikHalfMesh::makeFace(int id, HalfEdge* ab, HalfEdge* bc, HalfEdge* ca, void* data)
{
    Face* f = m_store->newFace();
    f->id = chooseId(id);
    f->type = Face::kTriangle;
    f->active = 1;
    f->data = data;
    // The face starts at the twin of ab, that is at b. addFace with 1, 2, 3 is therefore listed by
    // getFaceVertices as 2, 1, 3, and its normal follows that order: corners (0,0,0), (1,0,0),
    // (0,1,0) give (0, 0, -1).
    f->halfedge = ab->twin;
    ab->twin->face = f;
    bc->twin->face = f;
    ca->twin->face = f;
    m_faces.insert_or_assign(f->id, f);
    return f->id;
}

// A record of another mesh ties that mesh's store to this one's: both live
// until the last of the two meshes is gone.
void tovikHalfMesh::insertVertexRecord(VertexID id, Vertex* vertex)
{
    // A null record or a taken id is ignored silently. The record is shared, not copied, so a
    // change made through one mesh shows in the other. The key must equal the record's own id, or
    // checkConnectivity rejects the mesh.
    if (vertex && !m_vertices.count(id)) {
        m_store->joinStoreOf(vertex);
        m_vertices.emplace(id, vertex);
        tovikHalfMeshStore::reserveId(id);
    }
}

void tovikHalfMesh::insertEdgeRecord(int id, Edge* edge)
{
    if (edge && !m_edges.count(id)) {
        m_store->joinStoreOf(edge);
        m_edges.emplace(id, edge);
        tovikHalfMeshStore::reserveId(id);
    }
}

void tovikHalfMesh::insertFaceRecord(int id, Face* face)
{
    if (face && !m_faces.count(id)) {
        m_store->joinStoreOf(face);
        m_faces.emplace(id, face);
        tovikHalfMeshStore::reserveId(id);
    }
}

// ---------------------------------------------------------------------------
// Removing

void tovikHalfMesh::removeVertex(Vertex* vertex)
{
    // Only the map entry and the geometry pointer go. Half-edges starting here keep pointing to
    // the record, which checkConnectivity reports as a vertex outside the mesh, so the caller has
    // to remove or relink what uses it.
    if (!vertex)
        return;
    if (!m_vertices.get(vertex->id))
        return;
    if (!vertex->GeomPtr)
        std::cout << "v->GeomPtr e nulo" << std::endl;
    else
        vertex->GeomPtr = nullptr;
    m_vertices.erase(vertex->id);
}

void tovikHalfMesh::removeEdge(Edge* edge)
{
    if (!edge)
        return;
    if (!m_edges.get(edge->id))
        return;
    // The data block must come from malloc or be null. Clearing the pointer afterwards matters for
    // a record shared by two meshes, since the second removal then frees nothing.
    std::free(edge->data);
    edge->data = nullptr;
    m_edges.erase(edge->id);
}

void tovikHalfMesh::removeFace(Face* face)
{
    // The outer loop cannot be removed, because each new half-edge pair is placed on it.
    if (!face || face == m_outerLoop)
        return;
    if (!m_faces.get(face->id))
        return;
    // The block is detached and not freed here. The three half-edges still name this face, so
    // their sides do not become free border by this call alone.
    face->data = nullptr;
    m_faces.erase(face->id);
}

// ---------------------------------------------------------------------------
// Lookups

tovikHalfMesh::Vertex* tovikHalfMesh::getVertex(VertexID id)
{
    return lookup(m_vertices, id, std::cout, {"Vertex"});
}

tovikHalfMesh::Edge* tovikHalfMesh::getEdge(int id)
{
    return lookup(m_edges, id, std::cout, {"Edge"});
}

tovikHalfMesh::Face* tovikHalfMesh::getFace(int id)
{
    return lookup(m_faces, id, std::cout, {"Face"});
}

VertexGeometry* tovikHalfMesh::getVGeomPtr(VertexID id)
{
    Vertex* v = lookup(m_vertices, id, std::cerr, {"getVGeomPtr", "Vertex"});
    // Null can mean an unknown id or a vertex without geometry; only the message tells them apart.
    return v ? v->GeomPtr : nullptr;
}

int tovikHalfMesh::setVGeomPtr(VertexID id, VertexGeometry* geometry)
{
    Vertex* v = lookup(m_vertices, id, std::cout, {"setVGeomPtr", "Vertex"});
    if (!v)
        return 0;
    // The former pointer is simply overwritten. The new geometry goes to the store just as in
    // addVertex.
    v->GeomPtr = geometry;
    m_store->adoptVertexGeometry(geometry);
    return 1;
}

void* tovikHalfMesh::getVGeneralPtr(VertexID id)
{
    Vertex* v = lookup(m_vertices, id, std::cout, {"getVGeneralPtr", "Vertex"});
    return v ? v->GeneralPtr : nullptr;
}

int tovikHalfMesh::setVGeneralPtr(VertexID id, void* pointer)
{
    Vertex* v = lookup(m_vertices, id, std::cout, {"Vertex"});
    if (!v)
        return 0;
    v->GeneralPtr = pointer;
    return 1;
}

tovikHalfMesh::HalfEdge* tovikHalfMesh::getVHalfdge(VertexID id)
{
    Vertex* v = lookup(m_vertices, id, std::cerr, {"getVHalfdge", "Vertex"});
    return v ? v->halfedge : nullptr;
}

void* tovikHalfMesh::getFGeneralPtr(int faceId)
{
    Face* f = lookup(m_faces, faceId, std::cout, {"Loop"});
    return f ? f->data : nullptr;
}

int tovikHalfMesh::setFGeneralPtr(int faceId, void* pointer)
{
    Face* f = lookup(m_faces, faceId, std::cout, {"Loop"});
    if (!f)
        return 0;
    f->data = pointer;
    return 1;
}

void tovikHalfMesh::deleteFaceData()
{
    // Working from a list of ids limits this to active triangles; data on the outer loop or on
    // inactive faces is left as it is.
    std::vector<int> ids;
    getFaceIds(ids);
    for (int id : ids) {
        Face* f = m_faces.get(id);
        // Only blocks of computeNormals are ours to release; a client's
        // block is detached and stays the client's.
        m_store->releaseFaceGeometry(f->data);
        f->data = nullptr;
    }
}

tovikHalfMesh::HalfEdge* tovikHalfMesh::getHalfedge(VertexID a, VertexID b)
{
    // An unknown vertex, or one without a half-edge, yields null without a message, because
    // addFace asks for sides that often do not exist yet. The cost grows with the number of edges
    // at a.
    Vertex* va = m_vertices.get(a);
    if (!va || !va->halfedge)
        return nullptr;
    HalfEdge* found = nullptr;
    const bool closed = walkRing(va->halfedge, [&](HalfEdge* h) {
        // Each half-edge of the ring leaves a, so its twin starts at the neighbour. Swapping a and
        // b returns the other half of the same pair.
        if (h->twin->vertex && h->twin->vertex->id == b) {
            found = h;
            return true;
        }
        return false;
    });
    if (!closed)
        reportBrokenRing("getHalfedge", va->halfedge);
    return found;
}

// ---------------------------------------------------------------------------
// Lists

void tovikHalfMesh::getVertexIds(std::vector<int>& ids)
{
    // Ids are appended, here and in the other list functions; a caller reusing a vector must clear
    // it first.
    for (const auto& entry : m_vertices)
        ids.push_back(entry.first);
}

void tovikHalfMesh::getFaceIds(std::vector<int>& ids)
{
    // The type test keeps the outer loop out. Callers get a copy of the ids, so they may change
    // the mesh while going through it.
    for (const auto& entry : m_faces)
        if (entry.second->type == Face::kTriangle && entry.second->active)
            ids.push_back(entry.first);
}

void tovikHalfMesh::getEdgeIds(std::vector<int>& ids)
{
    for (const auto& entry : m_edges)
        ids.push_back(entry.first);
}

void tovikHalfMesh::getEdges(std::vector<Edge*>& edges)
{
    for (const auto& entry : m_edges)
        edges.push_back(entry.second);
}

void tovikHalfMesh::getFaceVertices(int faceId, std::vector<int>& ids)
{
    Face* f = m_faces.get(faceId);
    if (!f) {
        std::cerr << faceId << " is not a face." << std::endl;
        return;
    }
    HalfEdge* h = f->halfedge;
    // A face without a usable loop adds nothing, so the caller sees either three new ids or none.
    if (!h || !h->next || !h->prev)
        return;
    // In a loop of three, prev is the same as next of next, so the ids come out in winding order.
    ids.push_back(h->vertex->id);
    ids.push_back(h->next->vertex->id);
    ids.push_back(h->prev->vertex->id);
}

// ---------------------------------------------------------------------------
// Outer loop

void tovikHalfMesh::updateOuterLoop()
{
    // Looks for the first face with a side whose twin lies on the border and marks the loop
    // containing that twin. Other border loops, such as those of holes, are not visited, and flags
    // set earlier are not reset. If no such side turns up, nothing changes.
    for (const auto& entry : m_faces) {
        HalfEdge* h = entry.second->halfedge;
        if (!h || !h->next || !h->prev)
            continue;
        HalfEdge* candidates[3] = {h->twin, h->next->twin, h->prev->twin};
        HalfEdge* found = nullptr;
        for (HalfEdge* candidate : candidates)
            if (candidate && isOuter(candidate->face)) {
                found = candidate;
                break;
            }
        if (!found)
            continue;
        m_outerLoop->halfedge = found;
        const size_t bound = walkBound();
        HalfEdge* g = found;
        size_t steps = 0;
        do {
            g->vertex->boundary = 1;
            g = g->next;
        } while (g && g != found && ++steps < bound);
        // Reached with g null or still elsewhere when a link is broken or the bound ran out; the
        // vertices passed until then stay marked.
        if (g != found)
            std::cerr << "tovikHalfMesh::updateOuterLoop -> the boundary loop does not close" << std::endl;
        return;
    }
}

bool tovikHalfMesh::isBoundaryRing(HalfEdge* h)
{
    return findBoundaryHalfedge(h) != nullptr;
}

tovikHalfMesh::HalfEdge* tovikHalfMesh::findBoundaryHalfedge(HalfEdge* h)
{
    return boundaryOutgoing(h);
}

// ---------------------------------------------------------------------------
// Normals and valences

void tovikHalfMesh::computeNormals()
{
    // Works in two passes, as a vertex normal is the sum of the normals around it and needs those
    // triangles finished first.
    std::vector<int> ids;
    getFaceIds(ids);
    std::set<VertexID> touched;
    for (int id : ids) {
        Face* f = m_faces.get(id);
        HalfEdge* h = f->halfedge;
        // A triangle lacking geometry keeps the data it had, and its corners are updated only if
        // another triangle touches them.
        if (!h->vertex->GeomPtr || !h->next->vertex->GeomPtr || !h->prev->vertex->GeomPtr) {
            std::cerr << "tovikHalfMesh::computeNormals -> a corner of triangle " << id << " has no geometry"
                      << std::endl;
            continue;
        }
        const float* p0 = h->vertex->GeomPtr->position();
        const float* p1 = h->next->vertex->GeomPtr->position();
        const float* p2 = h->prev->vertex->GeomPtr->position();
        touched.insert(h->vertex->id);
        touched.insert(h->next->vertex->id);
        touched.insert(h->prev->vertex->id);
        FaceGeometry* block = m_store->newFaceGeometry();
        // The normal follows the stored loop and has length 1. For a degenerate triangle it stays
        // near zero and so adds almost nothing at its corners.
        triangleNormal(p0, p1, p2, block->normal());
        // The block replaced is ours when an earlier call made it: nothing
        // else may hold it once the face points to the new one.
        m_store->releaseFaceGeometry(f->data);
        f->data = block;
    }
    for (VertexID id : touched) {
        Vertex* v = m_vertices.get(id);
        float n[3] = {0.0f, 0.0f, 0.0f};
        const bool closed = walkRing(v->halfedge, [&](HalfEdge* h) {
            // The data of each triangle in the ring is read as a FaceGeometry, so a triangle not
            // renewed above must hold such a block or null.
            if (isTriangle(h->face) && h->face->data) {
                const float* fn = static_cast<FaceGeometry*>(h->face->data)->normal();
                n[0] += fn[0];
                n[1] += fn[1];
                n[2] += fn[2];
            }
            return false;
        });
        if (!closed)
            reportBrokenRing("computeNormals", v->halfedge);
        // Unit normals are summed, so large and small triangles weigh the same. With (0, 0, 1) and
        // (1, 0, 0) around it a vertex gets about (0.71, 0, 0.71). Opposite normals can cancel,
        // and the vector then stays zero.
        normalizeVector(n);
        if (v->GeomPtr) {
            float* out = v->GeomPtr->normal();
            out[0] = n[0];
            out[1] = n[1];
            out[2] = n[2];
        }
    }
}

void tovikHalfMesh::computeValences()
{
    for (const auto& entry : m_vertices) {
        Vertex* v = entry.second;
        if (!v->halfedge)
            continue;
        int count = 0;
        // Counts outgoing half-edges, border ones included, which equals the number of neighbours:
        // each corner of a lone triangle gets 2. With a broken ring the partial count is still
        // stored, and vertices without edges keep their old valence.
        if (!walkRing(v->halfedge, [&](HalfEdge*) {
                ++count;
                return false;
            }))
            reportBrokenRing("computeValences", v->halfedge);
        v->valence = count;
    }
}

// ---------------------------------------------------------------------------
// Geometry helpers

void tovikHalfMesh::crossProduct(const float a[3], const float b[3], float out[3])
{
    // Results go through locals so that out may be the same array as a or b.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float tovikHalfMesh::normalizeVector(float v[3])
{
    const float squares = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float length = static_cast<float>(std::sqrt(static_cast<double>(squares)));
    // Vectors of practically zero length are left as they are, avoiding a division by zero. The
    // returned value is the length before scaling: (3, 0, 4) becomes (0.6, 0, 0.8) and gives 5.
    if (length > std::numeric_limits<float>::min()) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
    return length;
}

float tovikHalfMesh::triangleNormal(const float p0[3], const float p1[3], const float p2[3], float out[3])
{
    const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    crossProduct(u, w, out);
    // The value returned is twice the triangle's area, since it is the length of the cross product
    // before scaling: legs of 3 and 4 give 12.
    return normalizeVector(out);
}

bool tovikHalfMesh::hasBadAngles(const float p0[3], const float p1[3], const float p2[3])
{
    const float* p[3] = {p0, p1, p2};
    // Starts above any possible angle, as largest starts at the bottom, so the first corner
    // replaces both.
    double smallest = 181.0;
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
        const float* o = p[i];
        const float* q = p[(i + 1) % 3];
        const float* r = p[(i + 2) % 3];
        float u[3] = {q[0] - o[0], q[1] - o[1], q[2] - o[2]};
        float w[3] = {r[0] - o[0], r[1] - o[1], r[2] - o[2]};
        // A side of zero length stays zero, which makes its two ends count as 90 degrees. If just
        // two corners coincide, the third sees both in the same direction, gets about 0 degrees,
        // and the triangle is still found bad.
        normalizeVector(u);
        normalizeVector(w);
        double dot
            = static_cast<double>(u[0]) * w[0] + static_cast<double>(u[1]) * w[1] + static_cast<double>(u[2]) * w[2];
        // Rounding can push the cosine of a flat corner just past 1.
        dot = std::max(-1.0, std::min(1.0, dot));
        const double degrees = std::acos(dot) * 180.0 / 3.14159;
        smallest = std::min(smallest, degrees);
        largest = std::max(largest, degrees);
    }
    // Angles of 60, 60, 60 pass; 10, 85, 85 fail on the smallest and 20, 10, 150 on both limits.
    return smallest < 15.0 || largest > 145.0;
}

bool tovikHalfMesh::containsEdgePair(int a, int b, const std::vector<std::pair<int, int>>& pairs)
{
    // Direction is ignored, so (3, 7) matches a stored (7, 3). The search is linear and suits
    // short lists.
    for (const auto& pair : pairs)
        if ((pair.first == a && pair.second == b) || (pair.first == b && pair.second == a))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Consistency

bool tovikHalfMesh::checkConsistency(std::string* problem) const
{
    // Must come first: the fold test follows next and twin without null checks and would run into
    // broken links otherwise.
    if (!checkConnectivity(problem))
        return false;
    // A triangle whose normal turns more than 135 degrees from that of every
    // neighbour across its edges is folded over onto them (the faces of a
    // tetrahedron meet at 109.5 degrees, of a triangular prism at 120).
    for (const auto& entry : m_faces) {
        const Face* f = entry.second;
        float n[3];
        if (!isTriangle(f) || !f->active || !faceNormalOf(f, n))
            continue;
        int neighbours = 0, opposed = 0;
        const HalfEdge* h = f->halfedge;
        for (int side = 0; side < 3; ++side, h = h->next) {
            const Face* g = h->twin->face;
            float m[3];
            // Border sides, inactive neighbours and neighbours without a normal do not count, so
            // they can neither hide nor cause a fold.
            if (!isTriangle(g) || !g->active || !faceNormalOf(g, m))
                continue;
            ++neighbours;
            // Adds 1 when the cosine is below that of 135 degrees. Normals (0, 0, 1) and (0, 0,
            // -1) give -1 and count as opposed; the right angle of a cube's edge gives 0 and does
            // not.
            opposed += n[0] * m[0] + n[1] * m[1] + n[2] * m[2] < -0.7071f;
        }
        // One neighbour that is not opposed is enough to accept the triangle. A lone triangle has
        // none to compare with and passes.
        if (neighbours > 0 && opposed == neighbours) {
            if (problem)
                *problem = "triangle " + std::to_string(f->id) + " is folded over: its normal opposes those of its "
                    + std::to_string(neighbours) + " neighbours";
            return false;
        }
    }
    return true;
}

bool tovikHalfMesh::checkConnectivity(std::string* problem) const
{
    // The checks build on each other: keys, then edges, then links, then faces, then rings. Each
    // stage relies on what the earlier ones proved, so their order must be kept. The first failure
    // ends the check and its text goes to problem unless that is null.
    std::ostringstream why;
    auto fail = [&]() {
        if (problem)
            *problem = why.str();
        return false;
    };

    for (const auto& entry : m_vertices)
        if (!entry.second || entry.second->id != entry.first) {
            why << "vertex key " << entry.first << " does not match its record";
            return fail();
        }
    for (const auto& entry : m_faces) {
        const Face* f = entry.second;
        if (!f || f->id != entry.first) {
            why << "face key " << entry.first << " does not match its record";
            return fail();
        }
        if (f->type != Face::kTriangle && f->type != Face::kOuterLoop) {
            why << "face " << f->id << " has type " << f->type;
            return fail();
        }
    }
    if (m_faces.find(m_outerLoop->id) == m_faces.end()) {
        why << "the outer loop is not in the face map";
        return fail();
    }

    // Pointer sets of the records in the maps: one hash look-up per link
    // instead of a map search.
    std::unordered_set<const Vertex*> vertexRecords;
    vertexRecords.reserve(2 * m_vertices.size());
    for (const auto& entry : m_vertices)
        vertexRecords.insert(entry.second);
    std::unordered_map<const Face*, int> faceUse;
    faceUse.reserve(2 * m_faces.size());
    for (const auto& entry : m_faces)
        faceUse.emplace(entry.second, 0);
    std::unordered_set<const HalfEdge*> halfEdges;
    halfEdges.reserve(4 * m_edges.size());
    for (const auto& entry : m_edges) {
        const Edge* e = entry.second;
        if (!e || e->id != entry.first) {
            why << "edge key " << entry.first << " does not match its record";
            return fail();
        }
        const HalfEdge* h = e->halfedge;
        if (!h || !h->twin || h->twin == h || h->twin->twin != h) {
            why << "edge " << e->id << " has no proper twin pair";
            return fail();
        }
        if (h->edge != e || h->twin->edge != e) {
            why << "the half-edges of edge " << e->id << " point to another edge";
            return fail();
        }
        // A half-edge found twice means two edge records claim it. From here on, the set holds two
        // half-edges per edge and serves to test membership.
        if (!halfEdges.insert(h).second || !halfEdges.insert(h->twin).second) {
            why << "edge " << e->id << " shares a half-edge with another edge";
            return fail();
        }
    }

    std::unordered_map<const Vertex*, int> outgoing;
    outgoing.reserve(2 * m_vertices.size());
    for (const HalfEdge* h : halfEdges) {
        const int edgeId = h->edge->id;
        // Next and prev have to mirror each other, because the walks use one direction or the
        // other and would disagree if just one was updated.
        if (!h->next || !h->prev || h->next->prev != h || h->prev->next != h) {
            why << "a half-edge of edge " << edgeId << " has broken next/prev links";
            return fail();
        }
        if (!halfEdges.count(h->next)) {
            why << "a half-edge of edge " << edgeId << " links to a half-edge outside the mesh";
            return fail();
        }
        if (!vertexRecords.count(h->vertex)) {
            why << "a half-edge of edge " << edgeId << " starts at a vertex outside the mesh";
            return fail();
        }
        if (h->vertex == h->twin->vertex) {
            why << "edge " << edgeId << " joins vertex " << h->vertex->id << " to itself";
            return fail();
        }
        if (!h->face || (h->face != m_outerLoop && !faceUse.count(h->face))) {
            why << "a half-edge of edge " << edgeId << " lies on a face outside the mesh";
            return fail();
        }
        if (isUnlinked(h)) {
            if (h->prev != h->twin || !isOuter(h->face)) {
                why << "the unattached edge " << edgeId << " is half linked";
                return fail();
            }
            // An unattached pair is accepted but left out of the outgoing count, since the ring of
            // its vertex does not reach it.
            continue;
        }
        if (h->next->vertex != h->twin->vertex) {
            why << "a half-edge of edge " << edgeId << " is followed by one that does not start at its end";
            return fail();
        }
        // Counted over all linked half-edges without using any ring, which gives an independent
        // number to compare the ring walk with further down.
        ++outgoing[h->vertex];
        if (isTriangle(h->face)) {
            if (h->next->next->next != h || h->next->face != h->face || h->prev->face != h->face) {
                why << "the loop of triangle " << h->face->id << " is not three half-edges";
                return fail();
            }
            ++faceUse[h->face];
        } else if (!isOuter(h->next->face)) {
            why << "a boundary half-edge of edge " << edgeId << " is followed by one of a triangle";
            return fail();
        }
    }

    for (const auto& entry : m_faces) {
        const Face* f = entry.second;
        if (f->type != Face::kTriangle)
            continue;
        if (!f->halfedge || !halfEdges.count(f->halfedge) || f->halfedge->face != f) {
            why << "triangle " << f->id << " does not point into its own loop";
            return fail();
        }
        // Each of the loop's half-edges has added 1. A total of 6 would mean that two separate
        // loops name the same face.
        if (faceUse[f] != 3) {
            why << "triangle " << f->id << " owns " << faceUse[f] << " half-edges";
            return fail();
        }
    }

    for (const auto& entry : m_vertices) {
        const Vertex* v = entry.second;
        auto io = outgoing.find(v);
        const int expected = io == outgoing.end() ? 0 : io->second;
        // A vertex with no edges, or with unattached ones only, is valid and rightly has no
        // half-edge.
        if (!v->halfedge) {
            if (expected != 0) {
                why << "vertex " << v->id << " has edges but no half-edge";
                return fail();
            }
            continue;
        }
        if (v->halfedge->vertex != v || !halfEdges.count(v->halfedge)) {
            why << "the half-edge of vertex " << v->id << " does not leave it";
            return fail();
        }
        int count = 0;
        bool wrongOrigin = false;
        const bool closed = walkRing(v->halfedge, [&](HalfEdge* h) {
            ++count;
            wrongOrigin = wrongOrigin || h->vertex != v;
            return wrongOrigin;
        });
        if (!closed || wrongOrigin) {
            why << "the ring of vertex " << v->id << " does not close around it";
            return fail();
        }
        // A closed ring can still miss edges. If 6 half-edges leave the vertex and the ring visits
        // 4, the other 2 belong to a separate ring that getHalfedge could not find.
        if (count != expected) {
            why << "the ring of vertex " << v->id << " visits " << count << " of its " << expected
                << " outgoing half-edges";
            return fail();
        }
    }

    const HalfEdge* outer = m_outerLoop->halfedge;
    // addFace does not update this pointer, so a later triangle may take over the half-edge it
    // refers to. Run updateOuterLoop after adding triangles and before checking; null, the state
    // before its first run, is accepted.
    if (outer && (!halfEdges.count(outer) || !isOuter(outer->face))) {
        why << "the outer loop's half-edge is not a boundary half-edge of the mesh";
        return fail();
    }

    // A vertex with two gaps in its fan (two outgoing boundary half-edges) is
    // a pinch point: two sheets, or a triangle hanging on by one corner, meet
    // there. The links above hold for it, the surface is not a manifold.
    std::unordered_map<const Vertex*, int> gaps;
    // addFace itself permits this state, for instance (1, 2, 3) followed by (3, 4, 5), which share
    // only vertex 3. A mesh under construction can therefore fail here and pass once further
    // triangles have closed a gap.
    for (const HalfEdge* h : halfEdges)
        if (!isUnlinked(h) && isOuter(h->face) && ++gaps[h->vertex] == 2) {
            why << "vertex " << h->vertex->id << " is pinched: its triangles form more than one fan";
            return fail();
        }

    return true;
}

void tovikHalfMesh::checkConsistency()
{
    // Prints the whole mesh and then the verdict of the checking overload. It changes nothing, but
    // the output grows with the mesh, so it suits small ones.
    std::vector<int> faces;
    getFaceIds(faces);
    std::cout << "CHECK FACES" << std::endl;
    std::cout << "numero de faces:" << faces.size() << std::endl;
    for (int id : faces) {
        std::vector<int> corners;
        getFaceVertices(id, corners);
        std::cout << "Faces " << id << ": ";
        for (int c : corners)
            std::cout << c << " ";
        std::cout << std::endl;
    }
    std::cout << "CHECK HALF-FACE" << std::endl;
    for (int id : faces)
        printFaceLoop(id);
    std::cout << "CHECK VERTICE HALF" << std::endl;
    for (const auto& entry : m_vertices)
        printVertexRing(entry.first);
    std::cout << "CHECK LOOP EXTERNO" << std::endl;
    printOuterLoop();
    std::cout << "CHECK EDGES" << std::endl;
    for (const auto& entry : m_edges)
        printEdge(entry.first);

    std::cout << "CHECK VALENCE" << std::endl;
    std::map<VertexID, std::set<VertexID>> byFaces;
    for (int id : faces) {
        std::vector<int> corners;
        getFaceVertices(id, corners);
        // Each corner collects all corners of its triangles, itself included; that is why 1 is
        // subtracted below.
        for (int c : corners)
            byFaces[c].insert(corners.begin(), corners.end());
    }
    for (const auto& entry : byFaces) {
        std::cout << "v:" << entry.first << " ";
        for (VertexID n : entry.second)
            std::cout << n << " ";
        std::cout << std::endl;
        const int fromFaces = static_cast<int>(entry.second.size()) - 1;
        std::cout << "valencia usando faces:" << fromFaces << std::endl;
        std::set<VertexID> ring;
        // The second count comes from the links instead of the triangles. In a lone triangle both
        // are 2; an edge without an active triangle beside it makes them differ.
        walkRing(m_vertices.get(entry.first)->halfedge, [&](HalfEdge* h) {
            ring.insert(h->twin->vertex->id);
            return false;
        });
        for (VertexID n : ring)
            std::cout << n << " ";
        std::cout << std::endl;
        std::cout << "valencia usando halfs:" << ring.size() << std::endl;
        if (fromFaces != static_cast<int>(ring.size()))
            std::cout << "inconsistencia" << std::endl;
    }

    // Every triangle must be reachable from the first across edges (one
    // surface); a breadth-first walk that never enters the outer loop.
    if (!faces.empty()) {
        std::set<int> active(faces.begin(), faces.end());
        std::set<int> used;
        std::queue<Face*> pending;
        pending.push(m_faces.get(faces.front()));
        used.insert(faces.front());
        while (!pending.empty()) {
            Face* f = pending.front();
            pending.pop();
            HalfEdge* h = f->halfedge;
            for (int k = 0; k < 3 && h; ++k, h = h->next) {
                Face* g = h->twin ? h->twin->face : nullptr;
                // Skipping visited faces keeps the walk finite and queues each triangle once.
                if (!g || isOuter(g) || used.count(g->id))
                    continue;
                used.insert(g->id);
                pending.push(g);
            }
        }
        // Fewer used than active means the surface is in several pieces. Ids reached but not
        // active are listed one by one.
        if (used.size() != active.size()) {
            std::cout << "used:" << used.size() << std::endl;
            std::cout << "flist:" << active.size() << std::endl;
            std::cout << "faces com numeros diferentes:" << std::endl;
            for (int id : used) {
                if (active.count(id))
                    continue;
                if (id == m_outerLoop->id)
                    std::cout << "igual ao outer_loop" << std::endl;
                std::cout << "Face nao encontrada:" << id << std::endl;
                std::cout << "outer_loop:" << m_outerLoop->id << std::endl;
            }
        }
    }

    std::string problem;
    if (checkConsistency(&problem))
        std::cout << "connectivity ok" << std::endl;
    else
        std::cout << "connectivity broken: " << problem << std::endl;
    std::cout << "FIM DEBUG" << std::endl;
}

// ---------------------------------------------------------------------------
// Dumps

void tovikHalfMesh::printFaceLoop(int faceId)
{
    auto it = m_faces.find(faceId);
    if (it == m_faces.end() || !it->second->halfedge) {
        std::cout << "half nulo!" << std::endl;
        return;
    }
    // The walk is bounded because this dump is meant for damaged meshes too, where a loop may
    // never return to its start.
    const size_t bound = walkBound();
    HalfEdge* start = it->second->halfedge;
    std::cout << "check pointers next" << std::endl;
    HalfEdge* h = start;
    for (size_t k = 0; k < bound && h; ++k) {
        std::cout << h->vertex->id << " half aponta para a face:" << (h->face ? h->face->id : -1) << std::endl;
        h = h->next;
        if (h == start)
            break;
    }
    std::cout << "check pointers prev" << std::endl;
    // The same loop again by prev: on a sound face it shows the same vertices in reverse after the
    // first, so a difference reveals a half-updated link.
    h = start;
    for (size_t k = 0; k < bound && h; ++k) {
        std::cout << h->vertex->id << " half aponta para a face:" << (h->face ? h->face->id : -1) << std::endl;
        h = h->prev;
        if (h == start)
            break;
    }
}

void tovikHalfMesh::printVertexRing(VertexID id)
{
    auto it = m_vertices.find(id);
    if (it == m_vertices.end()) {
        std::cout << "VERTICE NAO ENCONTRADO" << std::endl;
        return;
    }
    if (!it->second) {
        std::cout << "vertice NULO" << std::endl;
        return;
    }
    std::cout << "v:" << id << std::endl;
    if (!it->second->halfedge) {
        std::cout << "half nulo!" << std::endl;
        return;
    }
    if (!walkRing(it->second->halfedge, [&](HalfEdge* h) {
            std::cout << " next(check pointer vertex):" << (h->twin && h->twin->vertex ? h->twin->vertex->id : -1)
                      << std::endl;
            return false;
        }))
        std::cout << "half nulo!" << std::endl;
}

void tovikHalfMesh::printEdge(int edgeId)
{
    auto it = m_edges.find(edgeId);
    if (it == m_edges.end()) {
        std::cout << "ARESTA NAO ENCONTRADO" << std::endl;
        return;
    }
    const Edge* e = it->second;
    if (!e || !e->halfedge || !e->halfedge->twin) {
        std::cout << "aresta NULO" << std::endl;
        return;
    }
    std::cout << "e = (" << e->halfedge->vertex->id << ", " << e->halfedge->twin->vertex->id << ")" << std::endl;
}

void tovikHalfMesh::printOuterLoop()
{
    HalfEdge* start = m_outerLoop->halfedge;
    if (start) {
        std::cout << "outer loop nao nulo!" << std::endl;
    } else {
        std::cout << "outer loop nulo!" << std::endl;
        // Without a stored start, a border half-edge is searched through the triangles. It is used
        // for printing only and not written to m_outerLoop, so the dump does not alter the mesh.
        for (const auto& entry : m_faces) {
            HalfEdge* h = entry.second->halfedge;
            if (!h || entry.second == m_outerLoop)
                continue;
            for (int k = 0; k < 3 && h && !start; ++k, h = h->next)
                if (h->twin && isOuter(h->twin->face))
                    start = h->twin;
            if (start)
                break;
        }
        if (!start)
            return;
    }
    const size_t bound = walkBound();
    // Shared by both directions; a missing half-edge or vertex is reported and ends the line
    // instead of being followed.
    auto printLoop = [&](bool forwards) {
        HalfEdge* h = start;
        for (size_t k = 0; k < bound; ++k) {
            if (!h) {
                std::cout << "half nulo!" << std::endl;
                break;
            }
            if (!h->vertex) {
                std::cout << "vertice nao existe!" << std::endl;
                break;
            }
            std::cout << h->vertex->id << " ";
            h = forwards ? h->next : h->prev;
            if (h == start)
                break;
        }
        std::cout << std::endl;
    };
    std::cout << "NEXT" << std::endl;
    printLoop(true);
    std::cout << "PREV" << std::endl;
    printLoop(false);
}
