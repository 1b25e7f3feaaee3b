#ifndef TOVIKINBLOCKS_H
#define TOVIKINBLOCKS_H

#include <cstddef>

// Calls visit(i) for every i in [0, count), in order, as loops of fixed
// lengths (blocks of 1024, then of 16, then the rest one by one): the
// compiler turns a fixed-length loop over a simple body into vector
// instructions of the base instruction set, and running minima or sums
// are gathered across a whole block before they are folded.
template <typename Visit> inline void tovikInBlocks(std::size_t count, Visit&& visit)
{
    std::size_t i = 0;
    for (; i + 1024 <= count; i += 1024)
        for (std::size_t k = 0; k < 1024; ++k)
            visit(i + k);
    for (; i + 16 <= count; i += 16)
        for (std::size_t k = 0; k < 16; ++k)
            visit(i + k);
    for (; i < count; ++i)
        visit(i);
}

#endif
