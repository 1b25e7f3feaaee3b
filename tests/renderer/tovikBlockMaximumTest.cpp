// The block-maximum grid against the largest sample of each cell's box,
// taken voxel by voxel, on a volume whose sides are no multiple of the
// block.
#include "tovikBlockMaximum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The largest sample of cell (i, j, k): its block and the voxel ring
// around it, within the volume.
std::uint16_t largestAround(const std::vector<std::uint16_t>& v, const int n[3], int i, int j, int k)
{
    const int b = tovikBlockMaximumSide;
    std::uint16_t largest = 0;
    for (int z = std::max(k * b - 1, 0); z <= std::min(k * b + b, n[2] - 1); ++z)
        for (int y = std::max(j * b - 1, 0); y <= std::min(j * b + b, n[1] - 1); ++y)
            for (int x = std::max(i * b - 1, 0); x <= std::min(i * b + b, n[0] - 1); ++x)
                largest = std::max(largest, v[(static_cast<std::size_t>(z) * n[1] + y) * n[0] + x]);
    return largest;
}

} // namespace

TEST(BlockMaximum, EachCellHoldsTheLargestSampleOfItsBlockAndRing)
{
    const int n[3] = {19, 10, 17};
    std::vector<std::uint16_t> v(static_cast<std::size_t>(n[0]) * n[1] * n[2]);
    std::uint32_t state = 12345;
    for (std::uint16_t& s : v) {
        state = state * 1664525u + 1013904223u;
        // Mostly small, now and then large: maxima differ from cell to cell.
        s = static_cast<std::uint16_t>((state >> 16) % 1000 + ((state & 0xff) == 0 ? 60000 : 0));
    }
    const tovikBlockMaximum grid = tovikComputeBlockMaximum(v.data(), n[0], n[1], n[2]);
    ASSERT_EQ(grid.width, 3);
    ASSERT_EQ(grid.height, 2);
    ASSERT_EQ(grid.depth, 3);
    ASSERT_EQ(grid.cells.size(), 18u);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(grid.cells[(k * 2 + j) * 3 + i], largestAround(v, n, i, j, k)) << i << " " << j << " " << k;
}

TEST(BlockMaximum, AVoxelOnABlockEdgeCountsForTheBlocksItsRingReaches)
{
    // 20 x 9 x 3 zeros and one bright voxel at x = 8: the first voxel of
    // block 1 and in the ring of block 0; block 2 (x 16..19, ring from 15)
    // does not reach it.
    const int n[3] = {20, 9, 3};
    std::vector<std::uint16_t> v(static_cast<std::size_t>(n[0]) * n[1] * n[2], 0);
    v[(1 * n[1] + 8) * n[0] + 8] = 500; // (8, 8, 1)
    const tovikBlockMaximum grid = tovikComputeBlockMaximum(v.data(), n[0], n[1], n[2]);
    ASSERT_EQ(grid.width, 3);
    ASSERT_EQ(grid.height, 2);
    ASSERT_EQ(grid.depth, 1);
    // y = 8 is the first row of block 1 along y and the ring of block 0.
    const std::vector<std::uint16_t> expected = {500, 500, 0, 500, 500, 0};
    EXPECT_EQ(grid.cells, expected);
}

TEST(BlockMaximum, NoSamplesGiveNoGrid)
{
    const std::uint16_t one = 7;
    EXPECT_TRUE(tovikComputeBlockMaximum(nullptr, 4, 4, 4).cells.empty());
    EXPECT_TRUE(tovikComputeBlockMaximum(&one, 0, 1, 1).cells.empty());
    const tovikBlockMaximum single = tovikComputeBlockMaximum(&one, 1, 1, 1);
    EXPECT_EQ(single.width * single.height * single.depth, 1);
    EXPECT_EQ(single.cells, std::vector<std::uint16_t>{7});
}
