// The temporal layers' vertex file under the faults POSIX makes: a
// decimal-comma locale, a read-only folder, a size limit.
#include "tovikPosixFileFaults.h"
#include "tovikTemporalLayersBuild.h"

#include "../headsurface/tovikHeadPhantom.h"

#include <gtest/gtest.h>

#include <string>

// The vertex file is the same text under a decimal-comma locale, and a write
// that cannot finish leaves the earlier file as it was.
TEST(TemporalLayers, VertexFileLocaleFreeAndNeverHalfWritten)
{
    using namespace tovikFileFaults;
    const std::string reference = outputPath("vertexfile-reference.txt");
    Build plain(phantom::makeHead(1.0), reference, false, 95, 100);
    ASSERT_NE(plain.mesh, nullptr);
    const std::string expected = readWhole(reference);
    ASSERT_NE(expected.find('.'), std::string::npos);
    const std::string comma = outputPath("vertexfile-comma.txt");
    {
        CommaLocale locale(TOVIK_TEST_OUTPUT_DIR);
        ASSERT_TRUE(locale.active());
        Build b(phantom::makeHead(1.0), comma, false, 95, 100);
    }
    EXPECT_EQ(readWhole(comma), expected);

    testing::internal::CaptureStderr();
    const std::string folder = outputPath("vertexfile-readonly");
    {
        ReadOnlyFolder readOnly(folder, "head.txt", "earlier");
        Build b(phantom::makeHead(1.0), readOnly.file(), false, 95, 100);
        EXPECT_EQ(b.count, plain.count); // the layers are built all the same
    }
    EXPECT_EQ(readWhole(folder + "/head.txt"), "earlier");
    const std::string midway = outputPath("vertexfile-midway.txt");
    writeWhole(midway, "earlier");
    {
        FileSizeLimit limit(expected.size() / 2);
        Build b(phantom::makeHead(1.0), midway, false, 95, 100);
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("File too large"), std::string::npos) << messages;
    EXPECT_EQ(readWhole(midway), "earlier");
    EXPECT_EQ(ReadOnlyFolder::strayNames(folder, "head.txt"), "");
}
