#include "tovikAtomicFile.h"

#include "tovikPosixFileFaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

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
        // A disk that is full: the earlier file keeps its bytes (where no
        // file system can be mounted, the size limit above stands for it).
        FullFolder full(folder("full"), "kept.txt", "earlier\n", 8192);
        if (full.active()) {
            std::string error;
            {
                tovikAtomicFile file(full.file());
                ASSERT_TRUE(file.isOpen()) << file.errorString();
                file.stream() << big;
                EXPECT_FALSE(file.commit());
                error = file.errorString();
            }
            EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
            EXPECT_EQ(readWhole(full.file()), "earlier\n");
            EXPECT_EQ(full.strayNames(), "");
        }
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
        EXPECT_EQ(onFolder.errorString(), "cannot save " + dir + ": " + dir + " is a folder, not a regular file");
    }
}

// A writer killed before its commit leaves its temporary file; the next save
// to the same target removes it, and only files of exactly that kind.
TEST(tovikAtomicFile, TheNextSaveRemovesTheLeftoversOfAKilledOne)
{
    const std::string dir = folder("leftovers");
    std::system(("rm -f '" + dir + "'/*").c_str());
    const std::string path = dir + "/mesh.obj";
    writeWhole(path, "earlier\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tovikAtomicFile file(path);
        file.stream() << std::string(200000, 'v');
        file.stream().flush();
        ::raise(SIGKILL); // killed in the middle of the save
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string leftover = ReadOnlyFolder::strayNames(dir, "mesh.obj");
    ASSERT_EQ(leftover.rfind("mesh.obj.tmp-" + std::to_string(child) + "-", 0), 0u) << leftover;
    ASSERT_EQ(leftover.find(' '), leftover.size() - 1) << leftover; // one file
    EXPECT_EQ(readWhole(path), "earlier\n");

    // Of a running process: our own pid, a file made after it started (a
    // writer of ours at work) and one made before (the pid was reused).
    const std::string own = "mesh.obj.tmp-" + std::to_string(::getpid());
    writeWhole(dir + "/" + own + "-7", "in progress");
    writeWhole(dir + "/" + own + "-8", "older than this process");
    const struct utimbuf longAgo = {946684800, 946684800}; // 2000-01-01
    ASSERT_EQ(::utime((dir + "/" + own + "-8").c_str(), &longAgo), 0);
    // Names of another kind stay whatever their age or owner.
    const std::string dead = std::to_string(child);
    const std::string others[] = {"mesh.obj.tmp-" + dead + "-0.bak", "mesh.obj.tmp-" + dead,
                                  "mesh.obj.tmp-" + dead + "-x",     "mesh.obj.tmp--0",
                                  "other.obj.tmp-" + dead + "-0",    "xmesh.obj.tmp-" + dead + "-0"};
    for (const std::string& name : others)
        writeWhole(dir + "/" + name, "not ours");

    {
        tovikAtomicFile file(path);
        file.stream() << "new\n";
        ASSERT_TRUE(file.commit()) << file.errorString();
    }
    EXPECT_EQ(readWhole(path), "new\n");
    std::string expected;
    for (const std::string& name : {own + "-7", others[0], others[1], others[2], others[3], others[4], others[5]})
        expected += name + " ";
    std::string names = ReadOnlyFolder::strayNames(dir, "mesh.obj");
    // ls sorts by the locale; compare as sets of names.
    auto sorted = [](const std::string& list) {
        std::istringstream in(list);
        std::set<std::string> set;
        for (std::string n; in >> n;)
            set.insert(n);
        return set;
    };
    EXPECT_EQ(sorted(names), sorted(expected));
}

TEST(tovikAtomicFile, WritesThroughLinksAndRefusesProtectedFiles)
{
    const std::string dir = folder("saverule");
    EXPECT_EQ(checkSaveRule(dir, ".txt",
                            [](const std::string& path) {
                                tovikAtomicFile file(path);
                                file.stream() << "new content\n";
                                return file.commit() ? std::string() : file.errorString();
                            }),
              "");
    // The refusal names the file the caller gave, and why.
    tovikAtomicFile file(dir + "/protected.txt");
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.errorString(),
              "cannot save " + dir + "/protected.txt: " + dir + "/protected.txt is write-protected");
}

// A named pipe, a device or a link to one as the target: refused at once
// with what it is, and left what it was. A pipe nobody reads would make a
// plain open for writing wait for ever; a rename would put a regular file
// in its place.
TEST(tovikAtomicFile, RefusesWhatIsNotARegularFileNamingItAndKeepsIt)
{
    const std::string dir = folder("special");
    const std::string fifo = dir + "/pipe.txt";
    const std::string link = dir + "/to-pipe.txt";
    std::remove(fifo.c_str());
    std::remove(link.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::symlink("pipe.txt", link.c_str()), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo, fifo + " is a named pipe (FIFO), not a regular file"},
        {link, fifo + " (where the link " + link + " leads) is a named pipe (FIFO), not a regular file"},
        {"/dev/null", "/dev/null is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        tovikAtomicFile file(c.path);
        file.stream() << "lost\n";
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.commit());
        EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
        EXPECT_EQ(file.errorString(), "cannot save " + c.path + ": " + c.reason);
    }
    struct stat s;
    ASSERT_EQ(::lstat(fifo.c_str(), &s), 0);
    EXPECT_TRUE(S_ISFIFO(s.st_mode));
    ASSERT_EQ(::lstat(link.c_str(), &s), 0);
    EXPECT_TRUE(S_ISLNK(s.st_mode));
    // No temporary file beside them.
    EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "pipe.txt"), "to-pipe.txt ");
}
