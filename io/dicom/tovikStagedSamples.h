#ifndef TOVIKSTAGEDSAMPLES_H
#define TOVIKSTAGEDSAMPLES_H

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// Allocator whose value construction leaves the element uninitialised, so a
// vector can grow by a slice without zero-filling memory that the pixel
// conversion overwrites at once.
template <typename T> struct tovikUninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = tovikUninitialisedAllocator<U>;
    };
    tovikUninitialisedAllocator() = default;
    template <typename U> tovikUninitialisedAllocator(const tovikUninitialisedAllocator<U>&) noexcept { }
    template <typename U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <typename U, typename... Arguments> void construct(U* place, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

// The sample values of a series before they are stored as the volume's
// unsigned 16-bit samples: signed 32-bit, x fastest, then y, then slice.
using tovikStagedSamples = std::vector<std::int32_t, tovikUninitialisedAllocator<std::int32_t>>;

#endif
