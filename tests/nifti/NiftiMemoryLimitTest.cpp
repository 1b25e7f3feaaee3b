// The NIfTI import asks for the room of the whole open once the header is
// read and before any sample is: what it needs is the volume, its equalised
// copy and its texture (6 bytes a voxel), the volume and its texture beside
// the tab's views, or what the import holds at once when that is more (the
// samples, a reorientation's copy of them and a slab of the file's
// elements); limit files give the room.
#include "NiftiFileLoader3DAcquisition.h"
#include "niftiLoad.h"
#include "niftiTestFile.h"
#include "tovikLimitFiles.h"
#include "tovikOutOfMemory.h"
#include "tovikPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

TEST(NiftiMemoryLimit, AFileWhoseOpenExceedsTheRoomIsRefusedWithBothFigures)
{
    if (!tovikPlatform::tellsMemoryRoom())
        GTEST_SKIP() << "this system's side reads no limit files: it ends no process for its memory";
    const std::string dir = testFolder("memory_limit");
    const int nx = 7, ny = 5, nz = 3;
    const std::uint64_t voxels = nx * ny * nz;
    struct Case {
        const char* name;
        int datatype, bitpix, elementBytes;
        std::uint64_t needed; // bytes, worked out below
    };
    // The open holds 6 bytes a voxel at the texture upload, and 4 beside
    // its tab's 64 MB of views once they have drawn; the import 2 for the
    // samples, 2 for a reorientation's copy and, for elements of other than
    // 16 bits, a slab of whole slices (here all 3 slices: far below the
    // slab's 8 MB). For so small a volume the tab is what counts.
    const std::uint64_t tab = std::uint64_t(64) << 20;
    const Case cases[] = {
        {"uint8", 2, 8, 1, std::max({6 * voxels, 4 * voxels + tab, 4 * voxels + 1 * voxels})},
        {"int16", 4, 16, 2, std::max({6 * voxels, 4 * voxels + tab})},
        {"float", 16, 32, 4, std::max({6 * voxels, 4 * voxels + tab, 4 * voxels + 4 * voxels})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".nii";
        NiftiTestHeader h;
        h.setGrid(nx, ny, nz);
        h.setSpacing(0.8f, 1.1f, 2.5f);
        h.datatype = std::int16_t(c.datatype);
        h.bitpix = std::int16_t(c.bitpix);
        writeNiftiFile(path, h, std::vector<unsigned char>(voxels * c.elementBytes, 0));

        // 300 bytes of the limit are in use.
        const tovikLimitFiles tight(std::string("nifti_") + c.name, c.needed - 1 + 300, 300, std::uint64_t(1) << 33);
        tight.use();
        testing::internal::CaptureStdout();
        try {
            NiftiFileLoader3DAcquisition loader;
            std::unique_ptr<tovikAcquisition> volume(loader.loadImage(path));
            ADD_FAILURE() << "not refused";
        } catch (const tovikMemoryRefusal& refusal) {
            EXPECT_EQ(refusal.getBytes(), c.needed);
            EXPECT_EQ(refusal.getAvailable(), c.needed - 1);
            EXPECT_NE(refusal.getPurpose().find("7 x 5 x 3 voxels"), std::string::npos) << refusal.getPurpose();
        }
        testing::internal::GetCapturedStdout();

        // Room for exactly what it needs: the file opens.
        const tovikLimitFiles enough(std::string("nifti_enough_") + c.name, c.needed + 300, 300,
                                     std::uint64_t(1) << 33);
        enough.use();
        const NiftiLoad load = loadNifti(path);
        ASSERT_NE(load.volume, nullptr) << load.err;
        EXPECT_EQ(load.volume->getDimensions(0), nx);
        EXPECT_EQ(load.volume->getDimensions(2), nz);
    }
}
