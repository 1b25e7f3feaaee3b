#include "tovikSetHeapPolicy.h"

// <malloc.h> brings the C library's own macros (__GLIBC__) with it: they
// must be tested after it, or the policy is silently compiled out.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

void tovikSetHeapPolicy()
{
#if defined(__GLIBC__) && defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
    // Setting either value also stops the C library from moving them itself.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
