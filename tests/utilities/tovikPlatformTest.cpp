// The platform seam, on whichever side is built: the same tests run on
// Linux and, in the Windows build, under Wine.
#include "tovikAtomicFile.h"
#include "tovikFileFaults.h"
#include "tovikPlatform.h"
#include "tovikRegularFile.h"
#include "tovikSaveTarget.h"
#include "tovikTime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The folder starts empty on every run, so the later count of entries sees only what the test
// made. The path comes back with forward slashes on either system, which lets a test join names
// with "/" and compare whole messages that contain the path.
std::string folder(const std::string& name)
{
    const fs::path dir = fs::path(TOVIK_TEST_OUTPUT_DIR) / ("platform_" + name);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    // Creation throws when it fails, while the removal above ignores its error because an absent
    // folder is the normal first case.
    fs::create_directories(dir);
    return dir.generic_string();
}

// A file that cannot be opened reads as empty text, so an expected "" would not tell a missing
// file from an empty one. Binary mode keeps line ends as they lie on disk.
std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller's next line. Binary mode keeps "\n" one byte on Windows too, which the size
// checks rely on.
void writeWhole(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

// Walks one save by hand in the order the seam needs: create under a second name, write, sync,
// close, and only then replace. The result is read back through the seam and finally removed.
TEST(tovikPlatform, WritesAFileWholeAndPutsItInPlaceOfTheEarlierOne)
{
    const std::string dir = folder("replace");
    const std::string target = dir + "/matrix.txt";
    const std::string replacement = dir + "/matrix.txt.new";
    writeWhole(target, "earlier");

    int error = 0;
    tovikPlatform::FileHandle file = tovikPlatform::createNewFile(replacement, 0666, error);
    ASSERT_NE(file, tovikPlatform::kNoFile) << std::strerror(error);
    // An existing name is refused, not truncated.
    EXPECT_EQ(tovikPlatform::createNewFile(replacement, 0666, error), tovikPlatform::kNoFile);
    // Failures are reported as errno values on both systems, so one expectation serves either
    // build.
    EXPECT_EQ(error, EEXIST);
    const std::string text(100000, 'x');
    ASSERT_TRUE(tovikPlatform::writeAll(file, text.data(), text.size(), error)) << std::strerror(error);
    ASSERT_TRUE(tovikPlatform::syncToDisk(file, error)) << std::strerror(error);
    ASSERT_TRUE(tovikPlatform::closeFile(file, error)) << std::strerror(error);
    // Until the replacement is put in place the target keeps its old text, even though the new one
    // is already complete on disk.
    EXPECT_EQ(readWhole(target), "earlier");

    ASSERT_TRUE(tovikPlatform::replaceFile(replacement, target, error)) << std::strerror(error);
    EXPECT_EQ(readWhole(target), text);
    // The replacement is moved, not copied: its name is free again, and the next step reuses it.
    EXPECT_FALSE(fs::exists(replacement));
    // Onto a name that did not exist.
    writeWhole(replacement, "second");
    ASSERT_TRUE(tovikPlatform::replaceFile(replacement, dir + "/fresh.txt", error)) << std::strerror(error);
    EXPECT_EQ(readWhole(dir + "/fresh.txt"), "second");

    // Starts as a kind the call must change, so Regular below can only have come from the open.
    tovikPlatform::FileKind kind = tovikPlatform::FileKind::Missing;
    file = tovikPlatform::openRegularFileForReading(target, kind, error);
    ASSERT_NE(file, tovikPlatform::kNoFile);
    EXPECT_EQ(kind, tovikPlatform::FileKind::Regular);
    EXPECT_EQ(tovikPlatform::fileSize(file), text.size());
    char bytes[8] = {};
    // Reading 8 bytes from offset 99997 of 100000 finds 3 left: a short count at the end of the
    // file is a result, not an error.
    EXPECT_EQ(tovikPlatform::readAt(file, bytes, sizeof bytes, text.size() - 3, error), 3);
    EXPECT_EQ(std::string(bytes, 3), "xxx");
    EXPECT_TRUE(tovikPlatform::closeFile(file, error));

    ASSERT_TRUE(tovikPlatform::removeFile(target, error));
    // The second removal must fail with ENOENT, which also proves that the first one really
    // removed the name.
    EXPECT_FALSE(tovikPlatform::removeFile(target, error));
    EXPECT_EQ(error, ENOENT);
}

TEST(tovikPlatform, TellsWhatAPathNames)
{
    const std::string dir = folder("kinds");
    const std::string file = dir + "/seven.bin";
    writeWhole(file, "1234567");
    // Taken right after the write, in whole seconds. The 60 second tolerance further down absorbs
    // that rounding and coarse file time stamps.
    const double now = double(std::time(nullptr));
    const struct {
        std::string path;
        tovikPlatform::FileKind kind;
    } cases[] = {
        {file, tovikPlatform::FileKind::Regular},
        {dir, tovikPlatform::FileKind::Folder},
        {dir + "/missing", tovikPlatform::FileKind::Missing},
        {dir + "/missing/deeper", tovikPlatform::FileKind::Missing},
    };
    for (const auto& c : cases) {
        // None of these paths is itself a link, so following links or not must give the same kind.
        for (const bool follow : {true, false}) {
            tovikPlatform::FileStatus status;
            int error = 0;
            // True even for the missing paths: that nothing lies there is an answer, with kind
            // Missing, and not a failed call.
            ASSERT_TRUE(tovikPlatform::fileStatus(c.path, follow, status, error)) << c.path;
            EXPECT_EQ(status.kind, c.kind) << c.path;
        }
    }
    tovikPlatform::FileStatus status;
    int error = 0;
    ASSERT_TRUE(tovikPlatform::fileStatus(file, true, status, error));
    EXPECT_EQ(status.size, 7u);
    EXPECT_NEAR(status.modifiedSeconds, now, 60.0);
    EXPECT_TRUE(status.writable);

    // What is no link has no text of a link.
    error = 0;
    // An empty text alone says little, so the error, reset to 0 just before, has to carry the
    // reason.
    EXPECT_EQ(tovikPlatform::readLink(file, error), "");
    EXPECT_EQ(error, EINVAL);

    std::string problem;
    EXPECT_FALSE(tovikIsRegularFile(dir, problem));
    EXPECT_EQ(problem, "not a regular file but a folder");
    EXPECT_FALSE(tovikIsRegularFile(dir + "/missing", problem));
    EXPECT_EQ(problem, "the file does not exist");
    // Only the wording is checked here; no pipe is made, so this runs on both systems.
    EXPECT_EQ(tovikPlatform::describe(tovikPlatform::FileKind::Pipe), "a named pipe (FIFO)");
}

// The one device every system has under a name of its own: a save onto it
// is refused and a read of it never starts.
TEST(tovikPlatform, RefusesTheNullDeviceForReadingAndSaving)
{
    int tried = 0;
    for (const std::string device : {"/dev/null", "NUL"}) {
        tovikPlatform::FileStatus status;
        int error = 0;
        // On Linux "NUL" is just a relative name with no device behind it, so it is skipped there
        // and only "/dev/null" is checked.
        if (!tovikPlatform::fileStatus(device, true, status, error) || status.kind != tovikPlatform::FileKind::Device)
            continue; // the other system's name
        ++tried;
        std::string problem;
        EXPECT_FALSE(tovikIsRegularFile(device, problem));
        EXPECT_EQ(problem, "not a regular file but a device");
        std::string reason;
        // An empty path is how resolve refuses; the reason then names the device as it was given.
        EXPECT_EQ(tovikSaveTarget::resolve(device, reason), "");
        EXPECT_EQ(reason, device + " is a device, not a regular file");
    }
    // Guards the loop against passing with both names skipped, and against one system taking both
    // for devices.
    EXPECT_EQ(tried, 1);
}

TEST(tovikPlatform, AtomicFileReplacesAndDiscardsThroughTheSeam)
{
    const std::string dir = folder("atomic");
    const std::string path = dir + "/state.txt";
    writeWhole(path, "earlier\n");
    {
        // Leaving the block without commit destroys the writer, which must drop its text and leave
        // the earlier file as it was.
        tovikAtomicFile file(path);
        ASSERT_TRUE(file.isOpen()) << file.errorString();
        file.stream() << "dropped\n";
    }
    EXPECT_EQ(readWhole(path), "earlier\n");
    {
        tovikAtomicFile file(path);
        // The earlier text is copied in first, so what is streamed afterwards lands behind it:
        // "earlier\n" and then "2.5\n".
        ASSERT_TRUE(file.copyExisting()) << file.errorString();
        file.stream() << 2.5 << '\n';
        ASSERT_TRUE(file.commit()) << file.errorString();
    }
    EXPECT_EQ(readWhole(path), "earlier\n2.5\n");
    // Nothing left beside it.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    // Only state.txt remains, so neither the dropped save nor the committed one left a temporary
    // behind.
    EXPECT_EQ(entries, 1);
    tovikAtomicFile onFolder(dir);
    // A folder as target is refused with a message that holds the path twice: once as the save
    // asked for, once as what was found there.
    EXPECT_FALSE(onFolder.commit());
    EXPECT_EQ(onFolder.errorString(), "cannot save " + dir + ": " + dir + " is a folder, not a regular file");
}

TEST(tovikPlatform, ProcessEnvironmentAndClock)
{
    const long self = tovikPlatform::processId();
    EXPECT_GT(self, 0);
    // The asking process is certainly running, so its own id must never count as ended.
    EXPECT_FALSE(tovikPlatform::processEnded(self));
    const double start = tovikPlatform::processStartSeconds(self);
    if (start > 0) { // -1 where the system cannot tell
        // The start is compared with the present clock, so the hour allows for a long test run
        // before this point.
        EXPECT_NEAR(start, double(std::time(nullptr)), 3600.0);
    }

    const std::optional<std::string> path = tovikPlatform::environmentVariable("PATH");
    ASSERT_TRUE(path.has_value());
    EXPECT_FALSE(path->empty());
    // A variable that is not set gives no value at all, which differs from one set to an empty
    // text.
    EXPECT_FALSE(tovikPlatform::environmentVariable("TOVIK_NO_SUCH_VARIABLE_68").has_value());

    // The processor clock is read around a fixed piece of work: the work
    // finishes and both readings are real, non-negative second counts
    // (how many seconds depends on the machine and its load).
    const double before = tovikPlatform::processorSeconds();
    // Volatile makes every addition really happen; otherwise the loop could be worked out in
    // advance and take no processor time.
    volatile double sum = 0;
    for (int i = 0; i < 1000000; ++i)
        sum = sum + i;
    const double after = tovikPlatform::processorSeconds();
    // The sum 0 + 1 + ... + 999999 is 999999 * 1000000 / 2 = 499999500000. Every partial sum is a
    // whole number below 2^53, so a double holds it exactly and equality is sound.
    EXPECT_EQ(sum, 499999500000.0);
    for (const double reading : {before, after, getProcessorSeconds()}) {
        EXPECT_TRUE(std::isfinite(reading)) << reading;
        EXPECT_GE(reading, 0.0);
    }

    // Only a lower bound, as page sizes differ between machines: some use 16 KB or 64 KB.
    EXPECT_GE(tovikPlatform::pageSize(), 4096u);
}

TEST(tovikAtomicFile, CopyExistingAppends)
{
    const std::string path = tovikFileFaults::freshFolder("atomicfile_append") + "/log.txt";
    // Each entry gets a writer of its own. In the first round no log exists yet, and copyExisting
    // must still succeed; the second round finds "first\n" and adds to it.
    for (const char* entry : {"first\n", "second\n"}) {
        tovikAtomicFile file(path);
        ASSERT_TRUE(file.copyExisting()) << file.errorString();
        file.stream() << entry;
        ASSERT_TRUE(file.commit()) << file.errorString();
    }
    EXPECT_EQ(tovikFileFaults::readWhole(path), "first\nsecond\n");
    // An empty earlier file copies as nothing, not as a failure.
    tovikFileFaults::writeWhole(path, "");
    tovikAtomicFile file(path);
    EXPECT_TRUE(file.copyExisting());
    file.stream() << "third\n";
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(tovikFileFaults::readWhole(path), "third\n");
}
