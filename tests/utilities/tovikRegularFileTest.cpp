/*
 * Makes one of each kind of special file with POSIX calls and checks that both the test for a
 * regular file and the whole-file reader turn them away. Both must give the same wording, and the
 * reader must also clear the caller's text, all within a time limit. A plain file then pins down
 * the reader's size limit.
 */
#include "tovikRegularFile.h"

#include "tovikPosixFileFaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The folder is kept between runs and mkdir's result is ignored, so a test has to remove its own
// leftovers.
std::string folder()
{
    const std::string dir = std::string(TOVIK_TEST_OUTPUT_DIR) + "/regularfile";
    ::mkdir(dir.c_str(), 0777);
    return dir;
}

} // namespace

// Every loader reads through these: what is not a regular file is refused
// at once, naming what it is; a pipe with no writer never holds the read.
TEST(tovikRegularFile, RefusesPipesDevicesSocketsAndFoldersAtOnceNamingThem)
{
    const std::string dir = folder();
    const std::string fifo = dir + "/pipe";
    const std::string socketPath = dir + "/socket";
    const std::string link = dir + "/to-pipe";
    const std::string plain = dir + "/plain.txt";
    // mkfifo, symlink and bind all refuse a name that exists, so remains of an earlier run must go
    // first; on a first run these removals simply fail.
    std::remove(fifo.c_str());
    std::remove(socketPath.c_str());
    std::remove(link.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // The target is relative to the link's own folder, so it leads to the pipe made above.
    ASSERT_EQ(::symlink("pipe", link.c_str()), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly smaller, because copy adds no terminator: the zeroed address must keep at least one
    // zero byte after the path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path) << "output folder too deep for a socket";
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << "1 2 3\n";

    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {fifo, "not a regular file but a named pipe (FIFO)"},
        {link, "not a regular file but a named pipe (FIFO)"},
        {"/dev/zero", "not a regular file but a device"},
        {socketPath, "not a regular file but a socket"},
        {dir, "not a regular file but a folder"},
        {dir + "/missing", "the file does not exist"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        std::string problem;
        EXPECT_FALSE(tovikIsRegularFile(c.path, problem)) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
        // Filled beforehand so that the empty text below proves the refused read cleared it.
        std::string text = "earlier";
        EXPECT_FALSE(tovikReadWholeFile(c.path, 1024, text, problem)) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
        EXPECT_EQ(text, "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, tovikFileFaults::kAtOnce) << c.path;
    }
    ::close(listening);

    std::string text;
    std::string problem;
    // The limit is inclusive: the file holds 6 bytes, so 6 lets it through and 5 refuses it.
    ASSERT_TRUE(tovikReadWholeFile(plain, 6, text, problem)) << problem;
    EXPECT_EQ(text, "1 2 3\n");
    EXPECT_FALSE(tovikReadWholeFile(plain, 5, text, problem));
    EXPECT_EQ(problem, "a file larger than 5 bytes");
}
