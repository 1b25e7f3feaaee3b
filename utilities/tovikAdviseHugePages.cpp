#include "tovikAdviseHugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

void tovikAdviseHugePages(void* block, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The usual size of a transparent huge page; the advice covers the
    // block's pages from its first whole small page to its last.
    const std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    if (!block || bytes < hugePage)
        return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const std::uintptr_t smallPage = static_cast<std::uintptr_t>(pageSize);
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + smallPage - 1) & ~(smallPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(smallPage - 1);
    if (end > start)
        (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

void tovikPrefaultPages(void* block, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!block || bytes == 0)
        return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    // The pages at both ends may hold other data too: backing them changes
    // nothing in it.
    const std::uintptr_t smallPage = static_cast<std::uintptr_t>(pageSize);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) & ~(smallPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes + smallPage - 1) & ~(smallPage - 1);
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

void tovikTouchPages(void* block, std::size_t bytes)
{
    if (!block || bytes == 0)
        return;
    std::uintptr_t pageSize = 4096;
#if defined(__linux__)
    if (const long size = sysconf(_SC_PAGESIZE); size > 0)
        pageSize = static_cast<std::uintptr_t>(size);
#endif
    // One byte of every small page: under huge pages the first of each fault
    // backs the whole huge page and the rest cost a cache line each.
    auto* const first = static_cast<unsigned char*>(block);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(first);
    const std::uintptr_t offset = (pageSize - start % pageSize) % pageSize;
    for (std::uintptr_t at = offset; at < bytes; at += pageSize)
        __atomic_fetch_or(first + at, static_cast<unsigned char>(0), __ATOMIC_RELAXED);
    if (offset > 0)
        __atomic_fetch_or(first, static_cast<unsigned char>(0), __ATOMIC_RELAXED);
}
