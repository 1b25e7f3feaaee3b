#ifndef TOVIKADDRESSSPACE_H
#define TOVIKADDRESSSPACE_H

// The address space this process has mapped, in bytes (what RLIMIT_AS
// counts), for the tests that run a child under an address-space limit.

#include <unistd.h>

#include <cstdio>

inline long tovikAddressSpace()
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

#endif
