#include "tovikAdviseHugePages.h"

#include "tovikPlatform.h"

#include <cstdint>

void tovikAdviseHugePages(void* block, std::size_t bytes)
{
    // The usual size of a transparent huge page; the advice covers the
    // block's pages from its first whole small page to its last.
    const std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    if (!block || bytes < hugePage)
        return;
    const std::uintptr_t smallPage = tovikPlatform::pageSize();
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + smallPage - 1) & ~(smallPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(smallPage - 1);
    if (end > start)
        tovikPlatform::adviseHugePages(reinterpret_cast<void*>(start), end - start);
}
