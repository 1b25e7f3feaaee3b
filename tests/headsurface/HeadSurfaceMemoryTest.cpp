// Memory over a session: surfaces built, decimated and replaced in the shared
// state one after another give their records back.
//
// What is counted is what the program holds: the bytes the C library's
// allocator has handed out and not had back (blocks inside its arenas and
// blocks mapped on their own), not the resident size. The resident size also
// counts the free room the allocator keeps in its arenas, which depends on
// where each block happened to land: after the first build, the allocator
// takes blocks it mapped on their own into its arena (it raises its mapping
// threshold when such a block is freed), the arena grows by about a mesh's
// worth of free room and the resident size with it, although nothing is
// kept.

#include "Decimate.h"
#include "HeadSurfaceBuilder.h"
#include "tovikControl.h"
#include "tovikHeadPhantom.h"
#include "tovikPlatform.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace {

// Bytes in use in every arena plus the blocks mapped on their own; 0 where
// the allocator tells no count.
long long allocatedBytes()
{
    return tovikPlatform::heldHeapBytes().value_or(0);
}

// One surface built, decimated to half and made the shared state's only
// mesh, as the reformatting entry point does: the new surface replaces the
// old one, which the list owned.
void buildAndReplace(const tovikAcquisition& volume)
{
    HeadSurfaceBuilder builder;
    tovikHalfMesh* mesh = builder.buildHeadSurface(volume, 40, 100, false);
    ASSERT_NE(mesh, nullptr);
    Decimate decimate;
    decimate.setMesh(mesh);
    decimate.run(1e30f, 50.0f);
    for (tovikHalfMesh* old : tovikControl::crMeshes)
        delete old;
    tovikControl::crMeshes.assign(1, mesh);
}

void releaseMeshes()
{
    for (tovikHalfMesh* old : tovikControl::crMeshes)
        delete old;
    tovikControl::crMeshes.clear();
}

} // namespace

TEST(HeadSurfaceMemory, TwentyBuildsAndDecimationsKeepTheAllocatedBytesFlat)
{
    if (!tovikPlatform::heldHeapBytes())
        GTEST_SKIP() << "the allocator in use does not report its counts";
    auto volume = phantom::makeHead();
    releaseMeshes();
    const long long before = allocatedBytes();
    long long afterFirst = 0;
    for (int build = 0; build < 20; ++build) {
        buildAndReplace(*volume);
        if (HasFatalFailure())
            return;
        if (build == 0)
            afterFirst = allocatedBytes();
    }
    const long long afterLast = allocatedBytes();
    releaseMeshes();
    const long long afterRelease = allocatedBytes();

    // One surface and what goes with it; builds differ by a few kilobytes
    // (containers that keep their room), far below any record a build
    // could leave behind, which 19 builds would multiply.
    const long long surface = afterFirst - before;
    ASSERT_GT(surface, 100000) << "the surface was not counted";
    EXPECT_LE(afterLast - afterFirst, surface / 16)
        << "before " << before << " bytes, after the first build " << afterFirst << ", after the last " << afterLast;
    // With the last surface gone, nothing of the twenty is held (the
    // containers that only grow keep their room, some 36 kB here).
    EXPECT_LE(afterRelease - before, surface / 8)
        << "before " << before << " bytes, after the release " << afterRelease;
}
