// The centre of a volume's non-zero voxels, with and without carving.
#include "tovikAcquisition.h"
#include "tovikCarvedVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// 6 x 4 x 5 voxels: a block x 1..4, y 0..2, z 2..3 of value 7 (the rest 0),
// with the voxel (5, 3, 4) set too.
std::unique_ptr<tovikAcquisition> makeBlock()
{
    std::unique_ptr<tovikAcquisition> volume(new tovikAcquisition);
    const int d[3] = {6, 4, 5};
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume->setDimensions(i, static_cast<std::uint16_t>(d[i]));
        volume->setPixelSpacing(i, 1.0 + i);
    }
    std::uint16_t* samples = tovikAcquisition::newSamples(6 * 4 * 5);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                samples[(z * 4 + y) * 6 + x] = (x >= 1 && x <= 4 && y <= 2 && z >= 2 && z <= 3) ? 7 : 0;
    samples[(4 * 4 + 3) * 6 + 5] = 1;
    volume->setData(samples);
    return volume;
}

} // namespace

TEST(CarvedVolume, CentroidOfTheVoxelsLeft)
{
    auto volume = makeBlock();
    // The block's 24 voxels sum to x 60, y 24, z 60; the lone voxel adds
    // (5, 3, 4).
    std::array<double, 3> c = tovikCarvedVolume::centroid(*volume, {});
    EXPECT_DOUBLE_EQ(c[0], 65.0 / 25.0);
    EXPECT_DOUBLE_EQ(c[1], 27.0 / 25.0);
    EXPECT_DOUBLE_EQ(c[2], 64.0 / 25.0);

    // Along x, two voxels removed from every line: the block keeps x 2..4.
    std::array<std::vector<float>, 3> depths;
    depths[0].assign(4 * 5, 2.0f);
    c = tovikCarvedVolume::centroid(*volume, depths);
    EXPECT_DOUBLE_EQ(c[0], (18.0 * 3 + 5.0) / 19.0);
    EXPECT_DOUBLE_EQ(c[1], (18.0 + 3.0) / 19.0);
    // Along z, only the lines of the lone voxel's column carved past it.
    depths[0].clear();
    depths[2].assign(6 * 4, 0.0f);
    depths[2][5 + 3 * 6] = 5.0f;
    c = tovikCarvedVolume::centroid(*volume, depths);
    EXPECT_DOUBLE_EQ(c[0], 60.0 / 24.0);
    EXPECT_DOUBLE_EQ(c[2], 60.0 / 24.0);
    // A map of the wrong size removes nothing.
    depths[2].assign(3, 100.0f);
    EXPECT_DOUBLE_EQ(tovikCarvedVolume::centroid(*volume, depths)[0], 65.0 / 25.0);

    // Everything carved away: no centre.
    depths[1].assign(6 * 5, 4.0f);
    depths[2].clear();
    c = tovikCarvedVolume::centroid(*volume, depths);
    EXPECT_TRUE(std::isnan(c[0]) && std::isnan(c[1]) && std::isnan(c[2]));
}
