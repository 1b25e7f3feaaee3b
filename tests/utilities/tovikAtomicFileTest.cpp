#include "tovikAtomicFile.h"

#include "tovikFileFaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tovikFileFaults;

namespace {

std::string folder(const std::string& name)
{
    const std::string dir = std::string(TOVIK_TEST_OUTPUT_DIR) + "/atomicfile_" + name;
    ::mkdir(dir.c_str(), 0777);
    ::chmod(dir.c_str(), 0777);
    return dir;
}

mode_t permissions(const std::string& path)
{
    struct stat s;
    return ::stat(path.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
}

} // namespace

TEST(tovikAtomicFile, ReplacesTheFileWholeAndKeepsItsPermissions)
{
    const std::string dir = folder("replace");
    const std::string path = dir + "/table.txt";
    const std::string fresh = dir + "/fresh.txt";
    std::remove(fresh.c_str());
    writeWhole(path, "earlier\n");
    ::chmod(path.c_str(), 0600);
    {
        tovikAtomicFile file(path);
        ASSERT_TRUE(file.isOpen()) << file.errorString();
        file.stream() << "new " << 2.5 << '\n';
        // Until commit the earlier file is what a reader sees.
        EXPECT_EQ(readWhole(path), "earlier\n");
        ASSERT_TRUE(file.commit()) << file.errorString();
        EXPECT_TRUE(file.errorString().empty());
    }
    EXPECT_EQ(readWhole(path), "new 2.5\n");
    EXPECT_EQ(permissions(path), 0600u);
    EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "table.txt"), "");

    // A file that did not exist gets the usual bits, not a temporary file's 0600.
    const mode_t mask = ::umask(022);
    tovikAtomicFile file(fresh);
    file.stream() << "x";
    ASSERT_TRUE(file.commit());
    ::umask(mask);
    EXPECT_EQ(permissions(fresh), 0644u);
}

TEST(tovikAtomicFile, NumbersInTheClassicLocaleUnderACommaLocale)
{
    CommaLocale comma(TOVIK_TEST_OUTPUT_DIR);
    ASSERT_TRUE(comma.active()) << "no comma locale could be set or built";
    const std::string path = folder("locale") + "/numbers.txt";
    tovikAtomicFile file(path);
    file.stream() << 1.5 << ' ' << 0.000125 << ' ' << 12345678.0 << ' ' << 1234567;
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readWhole(path), "1.5 0.000125 1.23457e+07 1234567");
}

// Every way a write can fail leaves the earlier file as it was, removes the
// temporary file and says why.
TEST(tovikAtomicFile, FailuresLeaveTheEarlierFileIntact)
{
    const std::string big(100000, 'x');
    {
        const std::string dir = folder("readonly");
        std::string error;
        {
            ReadOnlyFolder readOnly(dir, "kept.txt", "earlier\n");
            tovikAtomicFile file(readOnly.file());
            EXPECT_FALSE(file.isOpen());
            file.stream() << big; // harmless
            EXPECT_FALSE(file.commit());
            error = file.errorString();
        }
        EXPECT_NE(error.find(dir + "/kept.txt"), std::string::npos) << error;
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
        EXPECT_EQ(readWhole(dir + "/kept.txt"), "earlier\n");
        EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "kept.txt"), "");
    }
    {
        // The disk fills up in the middle of the file.
        const std::string dir = folder("midway");
        const std::string path = dir + "/kept.txt";
        writeWhole(path, "earlier\n");
        std::string error;
        {
            tovikAtomicFile file(path);
            ASSERT_TRUE(file.isOpen());
            FileSizeLimit limit(4096);
            file.stream() << big;
            EXPECT_FALSE(file.commit());
            error = file.errorString();
        }
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
        EXPECT_EQ(readWhole(path), "earlier\n");
        EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "kept.txt"), "");
    }
    {
        // Abandoned without commit; a folder in the file's place.
        const std::string dir = folder("abandoned");
        const std::string path = dir + "/kept.txt";
        writeWhole(path, "earlier\n");
        {
            tovikAtomicFile file(path);
            file.stream() << big;
        }
        EXPECT_EQ(readWhole(path), "earlier\n");
        EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "kept.txt"), "");
        tovikAtomicFile onFolder(dir);
        EXPECT_FALSE(onFolder.commit());
        EXPECT_NE(onFolder.errorString().find("Is a directory"), std::string::npos) << onFolder.errorString();
    }
}

TEST(tovikAtomicFile, CopyExistingAppends)
{
    const std::string dir = folder("append");
    const std::string path = dir + "/log.txt";
    std::remove(path.c_str());
    for (const char* entry : {"first\n", "second\n"}) {
        tovikAtomicFile file(path);
        ASSERT_TRUE(file.copyExisting()) << file.errorString();
        file.stream() << entry;
        ASSERT_TRUE(file.commit()) << file.errorString();
    }
    EXPECT_EQ(readWhole(path), "first\nsecond\n");
    // An empty earlier file copies as nothing, not as a failure.
    writeWhole(path, "");
    tovikAtomicFile file(path);
    EXPECT_TRUE(file.copyExisting());
    file.stream() << "third\n";
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readWhole(path), "third\n");
}
