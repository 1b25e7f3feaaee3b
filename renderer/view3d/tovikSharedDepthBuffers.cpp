/*
 * Grows two float arrays in step and publishes raw pointers to them through tovikControl; a single
 * capacity count serves both, so they must be resized together.
 */
#include "tovikSharedDepthBuffers.h"

#include "tovikControl.h"

#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<float[]> s_front, s_back;
std::size_t s_capacity = 0;

void grow(std::unique_ptr<float[]>& array, std::size_t count)
{
    std::unique_ptr<float[]> bigger(new float[count]());
    if (array)
        std::copy(array.get(), array.get() + s_capacity, bigger.get());
    array = std::move(bigger);
}
}

std::size_t tovikSharedDepthBuffers::reserve(std::size_t count)
{
    if (count > s_capacity || !s_front) {
        const std::size_t size = std::max<std::size_t>(count, 1);
        grow(s_front, size);
        grow(s_back, size);
        // Set only after both calls, because grow copies the old s_capacity elements out of each
        // smaller array.
        s_capacity = size;
    }
    tovikControl::meshDepthFront = s_front.get();
    tovikControl::meshDepthBack = s_back.get();
    return s_capacity;
}

std::size_t tovikSharedDepthBuffers::capacity()
{
    return s_capacity;
}
