#include "reorientToLPS.h"
#include "smallVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

struct Orientation {
    std::array<int, 3> axis; // patient axis along which voxel axis i runs
    std::array<int, 3> sign; // +1 or -1
};

std::vector<Orientation> allOrientations()
{
    std::vector<Orientation> all;
    std::array<int, 3> perm = {0, 1, 2};
    do {
        for (int mask = 0; mask < 8; ++mask)
            all.push_back({perm, {mask & 1 ? -1 : 1, mask & 2 ? -1 : 1, mask & 4 ? -1 : 1}});
    } while (std::next_permutation(perm.begin(), perm.end()));
    return all;
}

std::string describe(const Orientation& o)
{
    std::string s;
    for (int i = 0; i < 3; ++i)
        s += std::string(o.sign[i] < 0 ? "-" : "+") + "LPS"[o.axis[i]];
    return s;
}

} // namespace

// Every signed axis permutation, on an oblique grid: after reorientation voxel
// axis a must run along patient axis a, positive way, i.e. the sample at new
// voxel u is the old voxel whose patient position (shifted to start at 0) is u.
TEST(ReorientToLPS, AllFortyEightOrientationsEndInLPSOrder)
{
    const std::array<std::array<std::uint16_t, 3>, 2> grids = {{{2, 3, 4}, {1, 3, 5}}};
    for (const auto& grid : grids) {
        for (const Orientation& o : allOrientations()) {
            SCOPED_TRACE(describe(o) + " on " + std::to_string(grid[0]) + "x" + std::to_string(grid[1]) + "x"
                         + std::to_string(grid[2]));
            auto a = makeSmallVolume(grid[0], grid[1], grid[2]);
            double oldRows[3][3] = {};
            for (int i = 0; i < 3; ++i) {
                a->dirCos[i][i] = 0.0;
                // Dominant component plus an oblique tilt towards the next axis.
                a->dirCos[i][o.axis[i]] = 0.95 * o.sign[i];
                a->dirCos[i][(o.axis[i] + 1) % 3] = 0.2;
                std::copy(a->dirCos[i], a->dirCos[i] + 3, oldRows[i]);
                a->origin[i] = 10.0 * (i + 1);
            }
            const std::vector<std::uint16_t> before(a->data, a->data + a->dataSize / 2);

            testing::internal::CaptureStdout();
            EXPECT_EQ(reorientToLPS(a.get()), 1);
            const std::string out = testing::internal::GetCapturedStdout();

            const int code = 16 * o.axis[0] + 4 * o.axis[1] + o.axis[2];
            EXPECT_NE(out.find("code = " + std::to_string(code) + "\n"), std::string::npos) << out;
            if (code != 6) {
                EXPECT_NE(out.find(std::string("\n") + orientationLabel(code) + "\n"), std::string::npos) << out;
                EXPECT_NE(out.find("reorientDims: ("), std::string::npos);
            }

            std::array<int, 3> oldOf; // old voxel axis now along patient axis a
            for (int i = 0; i < 3; ++i)
                oldOf[o.axis[i]] = i;
            for (int axis = 0; axis < 3; ++axis) {
                const int old = oldOf[axis];
                EXPECT_EQ(a->dimensions[axis], grid[old]);
                EXPECT_EQ(a->pixelSpacing[axis], old + 1.0);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(a->dirCos[axis][c], o.sign[old] * oldRows[old][c]);
                EXPECT_GT(a->dirCos[axis][axis], 0.0);
            }
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(a->origin[i], 10.0 * (i + 1));

            const int nx = a->dimensions[0], ny = a->dimensions[1];
            std::size_t mismatches = 0;
            for (int k = 0; k < grid[2]; ++k)
                for (int j = 0; j < grid[1]; ++j)
                    for (int i = 0; i < grid[0]; ++i) {
                        const int idx[3] = {i, j, k};
                        int p[3];
                        for (int v = 0; v < 3; ++v)
                            p[o.axis[v]] = o.sign[v] > 0 ? idx[v] : grid[v] - 1 - idx[v];
                        const std::uint16_t expected = before[i + grid[0] * (j + grid[1] * k)];
                        if (a->data[p[0] + nx * (p[1] + ny * p[2])] != expected)
                            ++mismatches;
                    }
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

TEST(ReorientToLPS, IdentityPrintsOnlyTheBannerAndCode)
{
    auto a = makeSmallVolume(2, 3, 4);
    const std::vector<std::uint16_t> before(a->data, a->data + 24);
    testing::internal::CaptureStdout();
    reorientToLPS(a.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reorient the samples in LPS-reference ...\ncode = 6\n");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), a->data));
}

// NIfTI volumes have origin (0, 0, 0): a reversed slice axis stays as it is.
TEST(ReorientToLPS, SliceAxisKeptWhenOriginComponentIsNotPositive)
{
    for (double originZ : {0.0, -5.0}) {
        auto a = makeSmallVolume(2, 2, 3);
        a->dirCos[2][2] = -1.0;
        a->origin[2] = originZ;
        const std::vector<std::uint16_t> before(a->data, a->data + 12);
        testing::internal::CaptureStdout();
        reorientToLPS(a.get());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(a->dirCos[2][2], -1.0);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), a->data));
    }
}

TEST(ReorientToLPS, DominantAxisBreaksTiesTowardsZ)
{
    struct Case {
        double row[3];
        int axis;
    };
    const Case cases[] = {
        {{-1, 0, 0}, 0}, {{0.1, -0.9, 0.3}, 1}, {{0, 0, 1}, 2}, {{0.7, 0.7, 0}, 2}, {{0.7, 0, 0.7}, 2}, {{0, 0, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dominantAxis(c.row), c.axis) << c.row[0] << "," << c.row[1] << "," << c.row[2];
}

// Two rows along patient x name no permutation: only the mirroring happens,
// and grid, rows and samples still agree.
TEST(ReorientToLPS, RowsWithoutPermutationAreOnlyMirrored)
{
    auto a = makeSmallVolume(2, 3, 1);
    a->dirCos[1][1] = 0.0;
    a->dirCos[1][0] = -1.0; // voxel y also along x, reversed
    testing::internal::CaptureStdout();
    EXPECT_EQ(reorientToLPS(a.get()), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("code = 2\n"), std::string::npos);
    EXPECT_EQ(a->dimensions[0], 2);
    EXPECT_EQ(a->dimensions[1], 3);
    EXPECT_EQ(a->dirCos[1][0], 1.0);
    EXPECT_EQ(a->data[0], 20); // old row 2 is now row 0
    EXPECT_EQ(a->data[5], 1);
}

// A buffer that does not hold 16-bit samples of the grid is never touched.
TEST(ReorientToLPS, MismatchedBufferIsLeftUnchanged)
{
    auto a = makeSmallVolume(2, 3, 4);
    a->dirCos[0][0] = -1.0;
    a->bitsAllocated = 8;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(reorientToLPS(a.get()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("left unchanged"), std::string::npos);
    EXPECT_EQ(a->dirCos[0][0], -1.0);
    EXPECT_EQ(a->data[0], 0);

    a->bitsAllocated = 16;
    a->setDataSize(24); // half the bytes of the grid
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    reorientToLPS(a.get());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(a->dirCos[0][0], -1.0);
}
