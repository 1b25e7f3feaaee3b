#ifndef TOVIKSETHEAPPOLICY_H
#define TOVIKSETHEAPPOLICY_H

// The program's heap policy, set once at its start: the heap's first 128 MB
// are made at once and backed by huge pages, and memory freed at the top of
// the heap stays with the process (up to 192 MB) instead of going back to
// the kernel at once. Imports allocate and free a file's worth of memory per
// file, and the GL driver a few MB per render target at every resize of a
// view; handing it back each time costs a flush of the address translations
// on every core and new page faults for the next block. Blocks of at least
// 32 MB still come from their own mappings and go back when freed. A thread
// backs the first block's pages from the program's load on (see the source).
// No effect where the C library offers no such setting.
void tovikSetHeapPolicy();

// Whether the policy reaches this build's allocator: the C library's own, not
// the one a sanitizer brings.
bool tovikHeapPolicyApplies();

// Whether the thread the policy starts to back the first block's pages is
// still at work; the heap is not trimmed until it ends.
bool tovikHeapBeingBacked();

#endif
