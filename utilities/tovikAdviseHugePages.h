#ifndef TOVIKADVISEHUGEPAGES_H
#define TOVIKADVISEHUGEPAGES_H

#include <cstddef>

// Asks the kernel to back the whole huge pages inside a newly allocated
// block of `bytes` bytes at `block` with huge pages, before anything is
// written to it: a volume's sample block then costs a few page faults
// instead of one per small page. Blocks smaller than a huge page, systems
// without transparent huge pages and refusals are left as they are; the
// block's contents and ownership are not touched.
void tovikAdviseHugePages(void* block, std::size_t bytes);

#endif
