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

// Has the kernel back every page of the block (`bytes` bytes at `block`) in
// one call, for a block that is about to be written whole: on a virtual
// machine each page fault is a costly trip out of the guest, and a volume's
// block of small pages at its edges alone takes hundreds of them. Systems
// without the call and refusals (no memory now) leave the pages to be
// faulted in as they are written; the contents are not touched.
void tovikPrefaultPages(void* block, std::size_t bytes);

// Has the kernel back every page of a block (`bytes` bytes at `block`) that
// other threads may be reading and writing meanwhile, by touching each page
// with an atomic or of zero: whatever a byte holds, before or after another
// thread's write, it keeps. Unlike tovikPrefaultPages it does not hold the
// address space's lock for the whole block (which would stall every mapping
// the process makes meanwhile, the loader's among them), only each fault's
// own. Meant for a thread of its own; the block must stay mapped while it
// runs.
void tovikTouchPages(void* block, std::size_t bytes);

#endif
