// The texture manager's queue without GL: a getter for a key that was
// never described, or an ignored id, must not touch GL (GLEW has no entry
// points here, so a GL call would crash).
#include "tovikTextureManager.h"

#include <gtest/gtest.h>

TEST(TextureQueue, DescriptionsWaitUnderTheirKey)
{
    tovikTextureManager manager;
    EXPECT_EQ(manager.getVolumeTexture(3, 0), 0u);
    EXPECT_EQ(manager.getTransferFunctionTexture(3, 1), 0u);

    static const unsigned char ramp[4] = {0, 85, 170, 255};
    manager.setTransferFunctionData(3, GL_RGBA8, 4, GL_RED, GL_UNSIGNED_BYTE, ramp, 1);
    manager.setTransferFunctionData(3, GL_RGBA32F, 1, GL_RGBA, GL_UNSIGNED_BYTE, ramp, 1);
    manager.setVolumeData(3, GL_R16, 2, 1, 1, GL_RED, GL_UNSIGNED_SHORT, new unsigned short[2]{1, 2}, 0);
    manager.setVolumeData(3, GL_R16, 2, 1, 1, GL_RED, GL_UNSIGNED_SHORT, new unsigned short[2]{3, 4}, 0);
    manager.setVolumeData(4, GL_R16, 1, 1, 1, GL_RED, GL_UNSIGNED_SHORT, new unsigned short[1]{5}, 0);

    EXPECT_EQ(manager.getTransferFunctionCount(), 1u);
    EXPECT_EQ(manager.getVolumeCount(), 2u);
    EXPECT_TRUE(manager.isTransferFunctionPending(3, 1));
    EXPECT_TRUE(manager.isVolumePending(3, 0));
    EXPECT_TRUE(manager.isVolumePending(4, 0));

    // Keys differ by kind, and the two lists are apart.
    EXPECT_FALSE(manager.isVolumePending(3, 1));
    EXPECT_FALSE(manager.isTransferFunctionPending(3, 0));
    EXPECT_FALSE(manager.isTransferFunctionPending(4, 1));
    EXPECT_EQ(manager.getTransferFunctionTexture(4, 1), 0u);
    EXPECT_EQ(manager.getVolumeTexture(3, 1), 0u);
}

TEST(TextureQueue, IdsWithTheHighBitAreIgnored)
{
    tovikTextureManager manager;
    for (tovikStudyId id : {tovikStudyId(32768), kNoStudy}) {
        manager.setVolumeData(id, GL_R16, 1, 1, 1, GL_RED, GL_UNSIGNED_SHORT, new unsigned short[1]{9}, 0);
        manager.setTransferFunctionData(id, GL_RGBA8, 1, GL_RED, GL_UNSIGNED_BYTE, "x", 1);
        EXPECT_EQ(manager.getVolumeTexture(id, 0), 0u);
        EXPECT_EQ(manager.getTransferFunctionTexture(id, 1), 0u);
    }
    EXPECT_EQ(manager.getVolumeCount(), 0u);
    EXPECT_EQ(manager.getTransferFunctionCount(), 0u);
    manager.setVolumeData(32767, GL_R16, 1, 1, 1, GL_RED, GL_UNSIGNED_SHORT, new unsigned short[1]{9}, 0);
    EXPECT_TRUE(manager.isVolumePending(32767, 0));
}

TEST(TextureQueue, InstanceIsOneManager)
{
    EXPECT_EQ(&tovikTextureManager::instance(), &tovikTextureManager::instance());
}
