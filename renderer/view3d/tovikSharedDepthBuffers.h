#ifndef TOVIKSHAREDDEPTHBUFFERS_H
#define TOVIKSHAREDDEPTHBUFFERS_H

// The one owner of the two depth read-back arrays that every 3D renderer
// publishes as tovikControl::meshDepthFront and tovikControl::meshDepthBack
// (one float per window pixel, rows from the bottom).
//
// All 3D views share the two arrays, and their windows may differ in
// size: each renderer reserves room for its own window before it reads
// depths back, and the arrays only ever grow, so a smaller view never
// shrinks them under a larger one. A growth moves the arrays (their
// contents are kept) and publishes the new pointers, so readers take the
// pointers from tovikControl after every reserve. GUI thread only.

#include <cstddef>

class tovikSharedDepthBuffers {
public:
    tovikSharedDepthBuffers() = delete;

    // Makes both arrays hold at least count floats and publishes them;
    // returns the capacity, which is never below count.
    static std::size_t reserve(std::size_t count);
    // Floats each array holds (0 before the first reserve).
    static std::size_t capacity();
};

#endif
