// Volumes and transfer functions reach the GPU at the first fetch after
// their description, and read back through a frame buffer with the values
// described.
#include "tovikGlTestContext.h"
#include "tovikTextureManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {
// A 3 x 4 x 5 volume, x fastest, every sample distinct.
const int kW = 3, kH = 4, kD = 5;
unsigned short* makeVolume(unsigned short base)
{
    unsigned short* samples = new unsigned short[kW * kH * kD];
    for (int z = 0; z < kD; ++z)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                samples[(z * kH + y) * kW + x] = static_cast<unsigned short>(base + x + 10 * y + 100 * z);
    return samples;
}

// Slice z of a 3D texture, read through a frame buffer.
std::vector<unsigned short> readVolumeSlice(GLuint texture, int z)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, z);
    std::vector<unsigned short> slice(kW * kH, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kH, GL_RED, GL_UNSIGNED_SHORT, slice.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return slice;
}

template <typename T> std::vector<T> readTransferFunction(GLuint texture, int width, GLenum type)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture1D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_1D, texture, 0);
    std::vector<T> texels(static_cast<size_t>(width) * 4, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, 1, GL_RGBA, type, texels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return texels;
}

void expectVolume(GLuint texture, unsigned short base)
{
    for (int z = 0; z < kD; ++z) {
        const std::vector<unsigned short> slice = readVolumeSlice(texture, z);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(slice[y * kW + x], base + x + 10 * y + 100 * z) << x << " " << y << " " << z;
    }
}
}

using TextureManager = tovikGlTest;

TEST_F(TextureManager, VolumeUploadsAtFirstFetchAndKeepsItsName)
{
    tovikTextureManager& manager = tovikTextureManager::instance();
    manager.setVolumeData(11, GL_R16, kW, kH, kD, GL_RED, GL_UNSIGNED_SHORT, makeVolume(1000), 0);
    const GLuint texture = manager.getVolumeTexture(11, 0);
    ASSERT_NE(texture, 0u);
    EXPECT_FALSE(manager.isVolumePending(11, 0));
    glBindTexture(GL_TEXTURE_3D, texture);
    GLint depth = 0, wrap = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, &wrap);
    glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_EQ(depth, kD);
    EXPECT_EQ(wrap, GL_CLAMP_TO_BORDER);
    expectVolume(texture, 1000);
    EXPECT_EQ(manager.getVolumeTexture(11, 0), texture);

    // The samples' block-maximum grid comes with the upload: one cell for
    // so small a volume, its largest sample (x 2, y 3, z 4).
    std::shared_ptr<const tovikBlockMaximum> grid = manager.getVolumeBlockMaximum(11, 0);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cells, std::vector<std::uint16_t>{1000 + 2 + 30 + 400});

    // A processed copy under the same key: same name, new contents, and the
    // grid of the new samples once they are uploaded.
    manager.setVolumeData(11, GL_R16, kW, kH, kD, GL_RED, GL_UNSIGNED_SHORT, makeVolume(20000), 0);
    EXPECT_TRUE(manager.isVolumePending(11, 0));
    EXPECT_EQ(manager.getVolumeBlockMaximum(11, 0), grid);
    EXPECT_EQ(manager.getVolumeTexture(11, 0), texture);
    expectVolume(texture, 20000);
    grid = manager.getVolumeBlockMaximum(11, 0);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cells, std::vector<std::uint16_t>{20000 + 2 + 30 + 400});
    EXPECT_FALSE(manager.getVolumeBlockMaximum(12, 0));
}

TEST_F(TextureManager, TransferFunctionsUploadTheLatestTable)
{
    tovikTextureManager& manager = tovikTextureManager::instance();
    // The study's default table: 256 entries, red rising from 0 to 255.
    std::vector<unsigned char> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char>* stale = new std::vector<unsigned char>(256, 77);
    manager.setTransferFunctionData(12, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE, stale->data(), 1);
    manager.setTransferFunctionData(12, GL_RGBA8, 256, GL_RED, GL_UNSIGNED_BYTE, ramp.data(), 1);
    delete stale; // only the second table may be read from here on
    const GLuint texture = manager.getTransferFunctionTexture(12, 1);
    ASSERT_NE(texture, 0u);
    const std::vector<unsigned char> texels = readTransferFunction<unsigned char>(texture, 256, GL_UNSIGNED_BYTE);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(texels[i * 4 + 0], i);
        ASSERT_EQ(texels[i * 4 + 1], 0);
        ASSERT_EQ(texels[i * 4 + 2], 0);
        ASSERT_EQ(texels[i * 4 + 3], 255);
    }

    // The editor's 4096-entry RGBA table replaces it in the same texture.
    std::vector<unsigned char> table(4096 * 4);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<unsigned char>((i * 7) % 256);
    manager.setTransferFunctionData(12, GL_RGBA32F, 4096, GL_RGBA, GL_UNSIGNED_BYTE, table.data(), 1);
    EXPECT_EQ(manager.getTransferFunctionTexture(12, 1), texture);
    const std::vector<float> rgba = readTransferFunction<float>(texture, 4096, GL_FLOAT);
    for (size_t i = 0; i < table.size(); i += 97)
        ASSERT_NEAR(rgba[i], table[i] / 255.0f, 1e-6) << i;
    EXPECT_NEAR(rgba.back(), table.back() / 255.0f, 1e-6);
}

// A series longer than the GPU's 3D texture side is refused with a reason
// the caller can show, not uploaded as a black view; so is an upload the
// driver rejects. Describing the key again clears the refusal.
TEST_F(TextureManager, VolumesTheGpuCannotHoldAreRefusedWithAReason)
{
    tovikTextureManager manager;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    manager.setVolumeData(3, GL_R16, 1, 1, maxSize + 1, GL_RED, GL_UNSIGNED_SHORT, new unsigned short[maxSize + 1](),
                          0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager.getVolumeTexture(3, 0), 0u);
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string error = manager.getVolumeError(3, 0);
    EXPECT_EQ(
        error.find("tovikTextureManager::getVolumeTexture -> The volume of 1 x 1 x " + std::to_string(maxSize + 1)), 0u)
        << error;
    EXPECT_NE(error.find("limit of " + std::to_string(maxSize)), std::string::npos) << error;
    EXPECT_EQ(printed, error + "\n");
    EXPECT_FALSE(manager.isVolumePending(3, 0));
    EXPECT_EQ(manager.getVolumeTexture(3, 0), 0u);
    EXPECT_FALSE(manager.getVolumeBlockMaximum(3, 0));

    // An upload the driver turns down (a pixel format it does not know).
    manager.setVolumeData(4, GL_R16, kW, kH, kD, 0x1234, GL_UNSIGNED_SHORT, makeVolume(0), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager.getVolumeTexture(4, 0), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(manager.getVolumeError(4, 0).find("GL_INVALID_ENUM"), std::string::npos) << manager.getVolumeError(4, 0);

    manager.setVolumeData(3, GL_R16, kW, kH, kD, GL_RED, GL_UNSIGNED_SHORT, makeVolume(500), 0);
    EXPECT_EQ(manager.getVolumeError(3, 0), "");
    const GLuint texture = manager.getVolumeTexture(3, 0);
    ASSERT_NE(texture, 0u);
    expectVolume(texture, 500);
    EXPECT_TRUE(manager.getVolumeBlockMaximum(3, 0));
}

// A manager of its own deletes its textures when it goes.
TEST_F(TextureManager, OwnManagerDeletesItsTextures)
{
    std::unique_ptr<tovikTextureManager> manager(new tovikTextureManager);
    const unsigned char table[4] = {1, 2, 3, 4};
    manager->setVolumeData(5, GL_R16, kW, kH, kD, GL_RED, GL_UNSIGNED_SHORT, makeVolume(0), 0);
    manager->setTransferFunctionData(5, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, table, 1);
    const GLuint volume = manager->getVolumeTexture(5, 0), function = manager->getTransferFunctionTexture(5, 1);
    ASSERT_TRUE(glIsTexture(volume) && glIsTexture(function));
    manager.reset();
    EXPECT_FALSE(glIsTexture(volume) || glIsTexture(function));
}
