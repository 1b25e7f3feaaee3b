// File names of every kind through the platform seam, on whichever side is
// built: letters beyond ASCII, bytes that are no UTF-8, paths beyond the
// old length limit of Windows, names a file system refuses, and links.
#include "tovikAtomicFile.h"
#include "tovikFileFaults.h"
#include "tovikOutOfMemory.h"
#include "tovikPlatform.h"
#include "tovikRegularFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <cerrno>
#include <cstring>

using namespace tovikFileFaults;

namespace {

// Saves text to path through the program's writer: the refusal, empty when
// it saved.
std::string save(const std::string& path, const std::string& text)
{
    tovikAtomicFile file(path);
    file.stream() << text;
    return file.commit() ? std::string() : file.errorString();
}

// The file's text as the program's readers get it; the problem when it
// cannot be read.
std::string load(const std::string& path, std::string& problem)
{
    std::string text;
    return tovikReadWholeFile(path, 1 << 20, text, problem) ? text : "(" + problem + ")";
}

std::string load(const std::string& path)
{
    std::string problem;
    return load(path, problem);
}

tovikPlatform::FileKind kindOf(const std::string& path, bool followLinks)
{
    tovikPlatform::FileStatus status;
    int error = 0;
    return tovikPlatform::fileStatus(path, followLinks, status, error) ? status.kind : tovikPlatform::FileKind::Other;
}

std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

TEST(tovikPlatformNames, LettersBeyondAsciiNameTheirFilesAndFolders)
{
    const std::string dir = freshFolder("platform_names/Ñandú 研究");
    const std::set<std::string> names = {"José.txt", "мозг.txt", "脑.txt", "Ærø ünd 日本語 файл.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        ASSERT_EQ(save(path, "first " + name), "");
        ASSERT_EQ(save(path, "second " + name), "");
        EXPECT_EQ(load(path), "second " + name);
        // Read again without the seam, under the same name.
        EXPECT_EQ(readWhole(path), "second " + name);
        tovikPlatform::FileStatus status;
        int error = 0;
        ASSERT_TRUE(tovikPlatform::fileStatus(path, false, status, error)) << std::strerror(error);
        EXPECT_EQ(status.kind, tovikPlatform::FileKind::Regular);
        EXPECT_EQ(status.size, ("second " + name).size());
    }
    // The names as written (listed without the seam), nothing beside them.
    std::string listed;
    for (const std::string& name : names)
        listed += name + " ";
    EXPECT_EQ(namesBeside(dir, {}), listed);
    for (const std::string& name : names) {
        int error = 0;
        EXPECT_TRUE(tovikPlatform::removeFile(dir + "/" + name, error)) << name << ": " << std::strerror(error);
    }
    EXPECT_EQ(namesBeside(dir, {}), "");
}

// A system whose names are bytes takes them as they are; one whose names are
// Unicode refuses them, saying why. Never do two different names reach one
// file (each bad byte turned into U+FFFD).
TEST(tovikPlatformNames, BytesThatAreNoUtf8NameTheirOwnFileOrAreRefused)
{
    const std::string dir = freshFolder("platform_bad_names");
    const std::string names[] = {"a\xff.txt", "a\xfe.txt", "b\xc3.txt"};
    std::string refusals[3];
    for (int i = 0; i < 3; ++i)
        refusals[i] = save(dir + "/" + names[i], "text " + std::to_string(i));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string path = dir + "/" + names[i];
        std::string problem;
        const std::string text = load(path, problem);
        if (refusals[i].empty()) {
            EXPECT_EQ(text, "text " + std::to_string(i));
        } else {
            EXPECT_NE(refusals[i].find(std::strerror(EILSEQ)), std::string::npos) << refusals[i];
            EXPECT_EQ(problem, "the file cannot be opened: its name is no valid UTF-8 text");
            tovikPlatform::FileStatus status;
            int error = 0;
            EXPECT_FALSE(tovikPlatform::fileStatus(path, true, status, error));
            EXPECT_EQ(error, EILSEQ);
        }
        EXPECT_EQ(refusals[i].empty(), refusals[0].empty());
    }
    EXPECT_EQ(namesBeside(dir, {}).find("\xef\xbf\xbd"), std::string::npos) << namesBeside(dir, {});
}

// Windows took no path of 260 characters or more without its long form.
// The folders are made and removed through the seam as well: the standard
// library of the Windows build takes no such path.
TEST(tovikPlatformNames, PathsBeyondTheOldLengthLimit)
{
    std::vector<std::string> folders = {freshFolder("platform_long")};
    for (char c = 'a'; c < 'g'; ++c)
        folders.push_back(folders.back() + "/" + std::string(48, c));
    const std::string dir = folders.back();
    ASSERT_GT(dir.size(), 300u);
    int error = 0;
    for (std::size_t i = 1; i < folders.size(); ++i)
        ASSERT_TRUE(tovikPlatform::createFolder(folders[i], error)) << std::strerror(error);
    EXPECT_EQ(kindOf(dir, true), tovikPlatform::FileKind::Folder);
    const std::string path = dir + "/" + std::string(50, 'z') + "_脑.txt";
    ASSERT_EQ(save(path, "first"), "");
    ASSERT_EQ(save(path, "deep"), "");
    EXPECT_EQ(load(path), "deep");
    tovikPlatform::FileStatus status;
    ASSERT_TRUE(tovikPlatform::fileStatus(path, true, status, error)) << std::strerror(error);
    EXPECT_EQ(status.kind, tovikPlatform::FileKind::Regular);
    EXPECT_EQ(status.size, 4u);
    EXPECT_TRUE(tovikPlatform::removeFile(path, error)) << std::strerror(error);
    EXPECT_EQ(kindOf(path, true), tovikPlatform::FileKind::Missing);
    // Empty once the file is gone: nothing was left beside it.
    for (std::size_t i = folders.size() - 1; i > 0; --i)
        EXPECT_TRUE(tovikPlatform::removeFolder(folders[i], error)) << i << ": " << std::strerror(error);
}

// A name one file system takes and another refuses is saved, or refused as
// a name; never reported as a failure of the disk.
TEST(tovikPlatformNames, NamesTheSystemRefusesAreRefusedAsNames)
{
    const std::string dir = freshFolder("platform_refused_names");
    for (const std::string name : {"what?.txt", "a<b>.txt", "pipe|name.txt", "star*.txt"}) {
        SCOPED_TRACE(name);
        const std::string refusal = save(dir + "/" + name, "x");
        if (refusal.empty()) {
            EXPECT_EQ(load(dir + "/" + name), "x");
            continue;
        }
        EXPECT_NE(refusal.find(std::strerror(EINVAL)), std::string::npos) << refusal;
        std::string problem;
        load(dir + "/" + name, problem);
        EXPECT_EQ(problem, "the file cannot be opened: the system does not take its name");
    }
    // One part of 300 letters: too long for the file systems of both.
    const std::string longName = dir + "/" + std::string(300, 'n') + ".txt";
    const std::string refusal = save(longName, "x");
    EXPECT_EQ(refusal, "cannot save " + longName + ": " + std::strerror(ENAMETOOLONG));
    std::string problem;
    load(longName, problem);
    EXPECT_EQ(problem, "the file cannot be opened: its name is too long");
    EXPECT_EQ(namesBeside(dir, {"what?.txt", "a<b>.txt", "pipe|name.txt", "star*.txt"}), "");
}

// Links as the save rule follows them: the text as written (relative to the
// link's folder), whether or not anything lies there.
TEST(tovikPlatformLinks, TheLinksOwnTextAndASaveThroughIt)
{
    const std::string dir = freshFolder("platform_links");
    writeWhole(dir + "/real.txt", "earlier");
    int error = 0;
    if (!tovikPlatform::makeLink("real.txt", dir + "/relative.txt", error)
        || kindOf(dir + "/relative.txt", false) != tovikPlatform::FileKind::Link)
        GTEST_SKIP() << "no symbolic link can be made here ("
                     << (error ? std::strerror(error) : "the system said it made one, and made none") << ")";
    const struct {
        std::string text;
        std::string link;
        bool leads; // to a file
    } cases[] = {
        {"real.txt", "relative.txt", true},
        {"./sub/../real.txt", "winding.txt", true},
        {"missing.txt", "dangling.txt", false},
    };
    std::filesystem::create_directory(nativePath(dir + "/sub"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = dir + "/" + c.link;
        if (c.link != "relative.txt") {
            ASSERT_TRUE(tovikPlatform::makeLink(c.text, link, error)) << std::strerror(error);
        }
        EXPECT_EQ(kindOf(link, false), tovikPlatform::FileKind::Link);
        EXPECT_EQ(kindOf(link, true), c.leads ? tovikPlatform::FileKind::Regular : tovikPlatform::FileKind::Missing);
        error = 0;
        EXPECT_EQ(withSlashes(tovikPlatform::readLink(link, error)), c.text) << std::strerror(error);
    }
    // An absolute text names the same file.
    const std::string absolute = dir + "/absolute.txt";
    ASSERT_TRUE(tovikPlatform::makeLink(dir + "/real.txt", absolute, error)) << std::strerror(error);
    const std::string text = tovikPlatform::readLink(absolute, error);
    EXPECT_EQ(load(text), "earlier") << text;

    // A save through a link writes the file it leads to, and the link stays;
    // through a link that leads nowhere, it makes that file.
    EXPECT_EQ(save(dir + "/relative.txt", "through"), "");
    EXPECT_EQ(readWhole(dir + "/real.txt"), "through");
    EXPECT_EQ(kindOf(dir + "/relative.txt", false), tovikPlatform::FileKind::Link);
    EXPECT_EQ(save(dir + "/dangling.txt", "made"), "");
    EXPECT_EQ(readWhole(dir + "/missing.txt"), "made");
    EXPECT_EQ(kindOf(dir + "/dangling.txt", false), tovikPlatform::FileKind::Link);

    // What is no link is refused as none.
    error = 0;
    EXPECT_EQ(tovikPlatform::readLink(dir + "/real.txt", error), "");
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(
        namesBeside(dir,
                    {"real.txt", "relative.txt", "winding.txt", "dangling.txt", "missing.txt", "absolute.txt", "sub"}),
        "");
}

TEST(tovikPlatform, AddressSpaceIsReservedWithoutTouchingIt)
{
    EXPECT_TRUE(tovikHasRoomFor(std::size_t(256) << 20));
    // Beyond what any 64-bit system maps for a process.
    EXPECT_FALSE(tovikHasRoomFor(std::size_t(1) << 62));
}
