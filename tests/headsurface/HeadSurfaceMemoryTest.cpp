// Memory over a session: surfaces built, decimated and replaced in the shared
// state one after another give their records back.

#include "Decimate.h"
#include "HeadSurfaceBuilder.h"
#include "tovikControl.h"
#include "tovikHeadPhantom.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

} // namespace

TEST(HeadSurfaceMemory, TwentyBuildsAndDecimationsKeepTheResidentSizeFlat)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
#endif
    auto volume = phantom::makeHead();
    long afterFirst = 0;
    for (int build = 0; build < 20; ++build) {
        HeadSurfaceBuilder builder;
        tovikHalfMesh* mesh = builder.buildHeadSurface(*volume, 40, 100, false);
        ASSERT_NE(mesh, nullptr);
        Decimate decimate;
        decimate.setMesh(mesh);
        decimate.run(1e30f, 50.0f);
        // As the reformatting entry point does: the new surface replaces the
        // old one in the shared state, which keeps it alive.
        for (tovikHalfMesh* old : tovikControl::crMeshes)
            delete old;
        tovikControl::crMeshes.assign(1, mesh);
        if (build == 0)
            afterFirst = residentBytes();
    }
    const long afterLast = residentBytes();
    for (tovikHalfMesh* old : tovikControl::crMeshes)
        delete old;
    tovikControl::crMeshes.clear();
    EXPECT_LE(afterLast, afterFirst + afterFirst / 10)
        << "after the first build " << afterFirst << " bytes, after the last " << afterLast;
}
