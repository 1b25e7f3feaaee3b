// The head surface's OBJ export under the faults POSIX makes: a
// decimal-comma locale, a read-only folder, a size limit, links, protected
// files and pipes.
#include "HeadSurfaceBuilder.h"
#include "tovikHeadPhantom.h"
#include "tovikPosixFileFaults.h"

#include <gtest/gtest.h>

#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The export is the same text under a decimal-comma locale, a write that
// cannot finish leaves the earlier export as it was, and the save follows
// the rule of every writer for links and protected files.
TEST(HeadSurfaceObj, LocaleFreeAndNeverHalfWritten)
{
    using namespace tovikFileFaults;
    auto volume = phantom::makeHead();
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh(builder.buildHeadSurface(*volume, 40, 100, false));
    ASSERT_NE(mesh, nullptr);
    builder.takeSnapshot(*mesh);
    const std::string dir = std::string(TOVIK_TEST_OUTPUT_DIR) + "/obj-faults";
    ::mkdir(dir.c_str(), 0777);
    const std::string reference = dir + "/reference.obj";
    ASSERT_TRUE(builder.writeOBJ(*mesh, reference));
    const std::string expected = readWhole(reference);
    ASSERT_NE(expected.find('.'), std::string::npos);
    {
        CommaLocale comma(TOVIK_TEST_OUTPUT_DIR);
        ASSERT_TRUE(comma.active());
        ASSERT_TRUE(builder.writeOBJ(*mesh, dir + "/comma.obj"));
    }
    EXPECT_EQ(readWhole(dir + "/comma.obj"), expected);
    // The first vertex reads back as the snapshot's position.
    std::istringstream in(expected);
    in.imbue(std::locale::classic());
    std::string kind;
    double x, y, z;
    ASSERT_TRUE(bool(in >> kind >> x >> y >> z));
    std::vector<int> corners;
    std::vector<int> faces;
    mesh->getFaceIds(faces);
    mesh->getFaceVertices(faces.front(), corners);
    EXPECT_NEAR(x, builder.positionSnapshot[corners.front()][0], 1e-5);
    EXPECT_NEAR(z, builder.positionSnapshot[corners.front()][2], 1e-5);

    testing::internal::CaptureStderr();
    {
        ReadOnlyFolder readOnly(dir + "/readonly", "mesh.obj", "earlier");
        EXPECT_FALSE(builder.writeOBJ(*mesh, readOnly.file()));
    }
    EXPECT_EQ(readWhole(dir + "/readonly/mesh.obj"), "earlier");
    writeWhole(dir + "/midway.obj", "earlier");
    {
        FileSizeLimit limit(expected.size() / 2);
        EXPECT_FALSE(builder.writeOBJ(*mesh, dir + "/midway.obj"));
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File too large"), std::string::npos);
    EXPECT_EQ(readWhole(dir + "/midway.obj"), "earlier");
    EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "midway.obj"), "comma.obj readonly reference.obj ");

    // Links are written through, protected files refused.
    testing::internal::CaptureStderr();
    const std::string faults = checkSaveRule(dir + "-save-rule", ".obj", [&](const std::string& path) {
        std::string error;
        builder.writeOBJ(*mesh, path, &error);
        return error;
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(faults, "");
}
