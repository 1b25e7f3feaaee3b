#include "tovikSetHeapPolicy.h"

// <malloc.h> brings the C library's own macros (__GLIBC__) with it: they
// must be tested after it, or the policy is silently compiled out.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <atomic>
#include <cstddef>

#if defined(__GLIBC__) && defined(__linux__)
#include "tovikAdviseHugePages.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOVIK_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOVIK_OWN_ALLOCATOR 1
#endif
#endif

namespace {
// The heap's first block, made in one step at the start and backed by huge
// pages: the libraries' tables, an opened volume's samples and its
// equalised copy, and what the GL driver takes for its textures and render
// targets (one head with its four views takes some 120 MB of it). Each page
// of it faulted in small pages costs about as much as clearing it, some
// 20 000 faults for a start-up; in huge pages some 60. A thread backs the
// whole block from the start (below), so it is resident from then on.
const std::size_t kFirstHeapBlock = std::size_t(128) << 20;
// Freed memory at the heap's top goes back to the kernel above this, which
// must be above the first block, or the first free of a large block would
// hand it back at once.
const std::size_t kTrimThreshold = kFirstHeapBlock + (std::size_t(64) << 20);
// Whether the thread that backs the first block (below) is at work.
std::atomic<bool> g_touching{false};
#if defined(__GLIBC__) && defined(__linux__) && defined(M_TOP_PAD) && defined(MADV_HUGEPAGE)                           \
    && !defined(TOVIK_OWN_ALLOCATOR)
// On a virtual machine the first touch of a page is the costly part: the
// host backs it then, some 1.5-2.5 ms per MB on the machines this was
// measured on (the whole block some 200-300 ms), which a start-up would pay
// on its main thread as its heap grows. A thread of its own touches the
// block's pages from the program's first instruction on, beside the loading
// of the libraries and the construction of the window; the main thread
// mostly finds them backed. The block is the heap's already, so the pages
// are touched without changing a byte (tovikTouchPages). While it runs the
// heap is never trimmed, so no page of the block can be handed back under
// it; the usual threshold is set when it ends.
std::uintptr_t g_touchRange[2] = {0, 0};

void endTouching()
{
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
    g_touching.store(false);
}

void* touchFirstHeapBlock(void*)
{
    tovikTouchPages(reinterpret_cast<void*>(g_touchRange[0]), g_touchRange[1] - g_touchRange[0]);
    endTouching();
    return nullptr;
}

void startTouchingFirstHeapBlock(std::uintptr_t low, std::uintptr_t high)
{
    g_touchRange[0] = low;
    g_touchRange[1] = high;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, std::size_t(64) << 10);
    g_touching.store(true);
    mallopt(M_TRIM_THRESHOLD, -1);
    pthread_t thread;
    // Without the thread the pages are faulted in as they are used.
    if (pthread_create(&thread, &attributes, touchFirstHeapBlock, nullptr) != 0)
        endTouching();
    pthread_attr_destroy(&attributes);
}

void adviseFirstHeapBlock()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    mallopt(M_TOP_PAD, static_cast<int>(kFirstHeapBlock));
    void* const before = sbrk(0);
    void* const probe = std::malloc(1);
    void* const after = sbrk(0);
    mallopt(M_TOP_PAD, 128 << 10);
    const auto low = reinterpret_cast<std::uintptr_t>(before);
    const auto high = reinterpret_cast<std::uintptr_t>(after);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    // Only a heap this call has just made is advised (nothing when the heap
    // already had room, or when the allocator is not the C library's).
    if (before != reinterpret_cast<void*>(-1) && after != reinterpret_cast<void*>(-1) && high > low && at >= low
        && at < high && high - low <= 2 * kFirstHeapBlock) {
        tovikAdviseHugePages(before, high - low);
        startTouchingFirstHeapBlock(low, high);
    }
    std::free(probe);
}

// The policy is set before the constructors of the libraries the program
// links run: the DICOM library builds its dictionaries there, some 5 MB of
// small blocks, which in small pages cost over a thousand page faults
// before the program's first line. Only in programs that call
// tovikSetHeapPolicy (whose file then is part of them).
void setHeapPolicyFirst(int, char**, char**)
{
    tovikSetHeapPolicy();
}
__attribute__((section(".preinit_array"), used)) void (*const setHeapPolicyAtLoad)(int, char**, char**)
    = &setHeapPolicyFirst;
#else
void adviseFirstHeapBlock() { }
#endif
} // namespace

bool tovikHeapPolicyApplies()
{
#if defined(__GLIBC__) && !defined(TOVIK_OWN_ALLOCATOR)
    return true;
#else
    return false;
#endif
}

bool tovikHeapBeingBacked()
{
    return g_touching.load();
}

void tovikSetHeapPolicy()
{
#if defined(__GLIBC__) && defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
    // Setting either value also stops the C library from moving them itself.
    // Blocks up to 32 MB (the library's own largest moving threshold) come
    // from the heap as well: the driver's render targets and textures, a
    // few MB each and made again at every resize, then take memory freed
    // before instead of new pages that must be faulted in and cleared.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (!g_touching.load())
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
#endif
    adviseFirstHeapBlock();
}
