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
