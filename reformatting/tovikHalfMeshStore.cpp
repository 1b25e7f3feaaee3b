/*
 * Hands out mesh records from fixed-size chunks and keeps them alive until the last store using
 * them is gone. Each store refers to a shared pool, and a process-wide registry maps chunk address
 * ranges and adopted vertex blocks to the pool that owns them. When a record or block turns out to
 * belong to another pool, the smaller pool is emptied into the larger and leaves a forwarding
 * pointer, which later calls follow. The registry mutex guards the registry alone; the pools' own
 * containers have no lock.
 */
#include "tovikHalfMeshStore.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Records are made in chunks of this many, so that the store a record
// belongs to is found from its address with one look-up per chunk.
constexpr std::size_t kChunkRecords = 256;

std::atomic<int> idCounter{1};

// Which store owns which chunk and which adopted block. The owner is always
// a store that was not joined into another (a join moves the entries).
// Never destroyed: a mesh held by a static object may be destroyed after
// every static of this file.
struct Registry {
    std::mutex mutex;
    // Ordered by start address, so that the chunk around any record address can be found with
    // upper_bound.
    std::map<std::uintptr_t, std::pair<std::uintptr_t, void*>> chunks; // begin -> (end, owner)
    std::unordered_map<const VertexGeometry*, void*> adopted;
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// next and end mark the unused part of the chunk being filled. Both start null, and being equal
// makes the first request open a chunk.
template <class T> struct Chunks {
    std::vector<std::unique_ptr<T[]>> owned;
    T* next = nullptr;
    T* end = nullptr;
};

// The caller must hold the registry lock and have just appended the chunk, since the last one
// owned is taken.
template <class T> void registerChunk(const Chunks<T>& c, void* owner)
{
    const T* begin = c.owned.back().get();
    registry().chunks[std::uintptr_t(begin)] = {std::uintptr_t(begin + kChunkRecords), owner};
}

template <class T> T* make(Chunks<T>& c, void* owner)
{
    // The lock is needed only when a chunk is opened, once per 256 records.
    if (c.next == c.end) {
        c.owned.push_back(std::make_unique<T[]>(kChunkRecords));
        c.next = c.owned.back().get();
        c.end = c.next + kChunkRecords;
        std::lock_guard<std::mutex> lock(registry().mutex);
        registerChunk(c, owner);
    }
    return c.next++;
}

// Moves every chunk of from into to, re-registered to owner. Registry locked.
template <class T> void moveChunks(Chunks<T>& from, Chunks<T>& to, void* owner)
{
    for (std::unique_ptr<T[]>& chunk : from.owned) {
        registry().chunks[std::uintptr_t(chunk.get())].second = owner;
        // Moving the unique_ptr leaves the array in place, so pointers to its records stay valid.
        to.owned.push_back(std::move(chunk));
    }
    from.owned.clear();
    // Unused slots of from's current chunk are given up, while to goes on filling its own chunk
    // through next and end.
    from.next = from.end = nullptr;
}

template <class T> void unregisterChunks(const Chunks<T>& c)
{
    for (const std::unique_ptr<T[]>& chunk : c.owned)
        registry().chunks.erase(std::uintptr_t(chunk.get()));
}

} // namespace

struct tovikHalfMeshStore::Pool : std::enable_shared_from_this<Pool> {
    // Set once this pool was joined into another: everything it held moved
    // there, and the other lives at least as long as this one.
    std::shared_ptr<Pool> joinedInto;
    Chunks<tovikMeshVertex> vertices;
    Chunks<tovikMeshHalfEdge> halfEdges;
    Chunks<tovikMeshEdge> edges;
    Chunks<tovikMeshFace> faces;
    std::unordered_set<VertexGeometry*> adopted;
    std::unordered_set<FaceGeometry*> faceGeometry;

    // Counts registry entries, the cost of a move, not records. Face blocks are left out because
    // they are not registered.
    std::size_t size() const
    {
        return vertices.owned.size() + halfEdges.owned.size() + edges.owned.size() + faces.owned.size()
            + adopted.size();
    }

    ~Pool()
    {
        {
            // Entries go before the memory is freed; otherwise another store could be given the
            // same address and have its new entry erased here.
            std::lock_guard<std::mutex> lock(registry().mutex);
            unregisterChunks(vertices);
            unregisterChunks(halfEdges);
            unregisterChunks(edges);
            unregisterChunks(faces);
            for (VertexGeometry* block : adopted)
                registry().adopted.erase(block);
        }
        // Unused slots hold null, which std::free ignores.
        for (const std::unique_ptr<tovikMeshEdge[]>& chunk : edges.owned)
            for (std::size_t i = 0; i < kChunkRecords; ++i)
                std::free(chunk[i].data);
        for (VertexGeometry* block : adopted)
            delete block;
        for (FaceGeometry* block : faceGeometry)
            delete block;
    }
};

tovikHalfMeshStore::tovikHalfMeshStore() : m_pool(std::make_shared<Pool>()) { }

tovikHalfMeshStore::~tovikHalfMeshStore() = default;

int tovikHalfMeshStore::nextId()
{
    return idCounter.fetch_add(1);
}

void tovikHalfMeshStore::reserveId(int id)
{
    int current = idCounter.load();
    // A failed exchange reloads current and the test is repeated. With the counter at 5, id 9
    // moves it to 10 and id 3 leaves it alone. The largest int is skipped because id + 1 would
    // overflow.
    while (id >= current && id < std::numeric_limits<int>::max() && !idCounter.compare_exchange_weak(current, id + 1)) {
    }
}

tovikHalfMeshStore::Pool& tovikHalfMeshStore::pool() const
{
    // Repoints m_pool on the way, so an emptied pool can be freed once no store or other pool
    // refers to it.
    while (m_pool->joinedInto)
        m_pool = m_pool->joinedInto;
    return *m_pool;
}

tovikMeshVertex* tovikHalfMeshStore::newVertex()
{
    Pool& p = pool();
    return make(p.vertices, &p);
}

tovikMeshHalfEdge* tovikHalfMeshStore::newHalfEdge()
{
    Pool& p = pool();
    return make(p.halfEdges, &p);
}

tovikMeshEdge* tovikHalfMeshStore::newEdge()
{
    Pool& p = pool();
    return make(p.edges, &p);
}

tovikMeshFace* tovikHalfMeshStore::newFace()
{
    Pool& p = pool();
    return make(p.faces, &p);
}

FaceGeometry* tovikHalfMeshStore::newFaceGeometry()
{
    FaceGeometry* block = new FaceGeometry;
    pool().faceGeometry.insert(block);
    return block;
}

bool tovikHalfMeshStore::releaseFaceGeometry(void* block)
{
    Pool& p = pool();
    // The pointer serves only as a search key until it is found, so a foreign block is never
    // dereferenced.
    auto it = p.faceGeometry.find(static_cast<FaceGeometry*>(block));
    if (it == p.faceGeometry.end())
        return false;
    delete *it;
    p.faceGeometry.erase(it);
    return true;
}

void tovikHalfMeshStore::adoptVertexGeometry(VertexGeometry* block)
{
    if (!block)
        return;
    Pool& p = pool();
    void* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        // emplace leaves an existing entry untouched and returns it, which tells who holds the
        // block.
        auto found = registry().adopted.emplace(block, &p);
        if (found.second) {
            p.adopted.insert(block);
            return;
        }
        owner = found.first->second;
    }
    // Done after the lock is released, because join takes the same non-recursive mutex.
    if (owner != &p)
        join(static_cast<Pool*>(owner));
}

void tovikHalfMeshStore::joinStoreOf(const void* record)
{
    if (!record)
        return;
    Pool& p = pool();
    void* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        const std::uintptr_t address = std::uintptr_t(record);
        // Finds the first chunk starting after the address, then steps back one. With chunks
        // 1000-2000 and 3000-4000, address 1500 falls in the first, while 2500 also steps back to
        // it but lies past its end and has no owner.
        auto it = registry().chunks.upper_bound(address);
        if (it == registry().chunks.begin())
            return;
        --it;
        if (address >= it->second.first)
            return;
        owner = it->second.second;
    }
    if (owner != &p)
        join(static_cast<Pool*>(owner));
}

void tovikHalfMeshStore::join(Pool* other)
{
    // The smaller pool moves into the larger: fewer entries to re-register.
    Pool* into = &pool();
    Pool* from = other;
    // This store's own pool may be the one emptied, so a Pool reference obtained before the call
    // must not be used afterwards.
    if (from->size() > into->size())
        std::swap(into, from);
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        moveChunks(from->vertices, into->vertices, into);
        moveChunks(from->halfEdges, into->halfEdges, into);
        moveChunks(from->edges, into->edges, into);
        moveChunks(from->faces, into->faces, into);
        for (VertexGeometry* block : from->adopted) {
            registry().adopted[block] = into;
            into->adopted.insert(block);
        }
    }
    from->adopted.clear();
    into->faceGeometry.insert(from->faceGeometry.begin(), from->faceGeometry.end());
    from->faceGeometry.clear();
    // The shared pointer keeps the receiving pool alive for stores that still refer to the emptied
    // one.
    from->joinedInto = into->shared_from_this();
}
