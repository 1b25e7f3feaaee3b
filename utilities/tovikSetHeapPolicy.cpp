#include "tovikSetHeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tovikSetHeapPolicy()
{
#if defined(__GLIBC__)
    // Setting either value also stops the C library from moving them itself.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
