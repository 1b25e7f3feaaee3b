// The NIfTI import inside a real control group with a memory limit: a group
// of its own is made below this process's group (where this process may
// make one: as root, on a hierarchy it can write), a child process joins it
// and imports a file whose open needs more than the limit leaves. The
// import is refused with the limit's figures instead of being ended by the
// kernel; under a limit that holds the open, the same import loads.
#include "NiftiFileLoader3DAcquisition.h"
#include "niftiTestFile.h"
#include "tovikAcquisition.h"
#include "tovikOutOfMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool isFolder(const std::string& path)
{
    struct stat s { };
    return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Writes text to a file of the cgroup file system; false with errno's text
// in `why` when the kernel refuses it.
bool writeText(const std::string& path, const std::string& text, std::string& why)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = ::write(file, text.data(), text.size()) == ssize_t(text.size());
    if (!written)
        why = path + ": " + std::strerror(errno);
    ::close(file);
    return written;
}

// The folder of this process's group in the hierarchy of the memory
// controller (v1's when it has one, else v2's).
bool ownGroup(std::string& folder, bool& v1, std::string& why)
{
    std::ifstream lines("/proc/self/cgroup");
    std::string line, v1Path, v2Path;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        if (controllers.find(",memory,") != std::string::npos)
            v1Path = line.substr(second + 1);
        else if (line.compare(0, first, "0") == 0 && controllers == ",,")
            v2Path = line.substr(second + 1);
    }
    if (!v1Path.empty() && isFolder("/sys/fs/cgroup/memory" + v1Path)) {
        folder = "/sys/fs/cgroup/memory" + v1Path;
        v1 = true;
        return true;
    }
    if (!v2Path.empty() && isFolder("/sys/fs/cgroup" + v2Path)) {
        folder = "/sys/fs/cgroup" + v2Path;
        v1 = false;
        return true;
    }
    why = "no memory controller's group of this process is found under /sys/fs/cgroup";
    return false;
}

// A group made below this process's own, removed again with what is in it
// gone.
struct ChildGroup {
    std::string folder;
    ~ChildGroup()
    {
        if (folder.empty())
            return;
        for (int attempt = 0; attempt < 100 && ::rmdir(folder.c_str()) != 0 && errno == EBUSY; ++attempt)
            ::usleep(20000);
    }
};

// What the import of `file` in a child process that joined `group` ended
// in: "refused <needed> <available>" and the bound on a line of its own,
// "loaded <x> <y> <z>", "failed <why>", "not joined <why>", or "ended by
// signal <n>".
std::string importInGroup(const std::string& group, const std::string& file)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::string("failed pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("failed fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        std::string why;
        if (!writeText(group + "/cgroup.procs", std::to_string(::getpid()), why)) {
            report = "not joined " + why;
        } else {
            // The import's own lines are not the test's.
            std::freopen("/dev/null", "w", stdout);
            try {
                NiftiFileLoader3DAcquisition loader;
                std::unique_ptr<tovikAcquisition> volume(loader.loadImage(file));
                report = volume ? "loaded " + std::to_string(volume->getDimensions(0)) + " "
                        + std::to_string(volume->getDimensions(1)) + " " + std::to_string(volume->getDimensions(2))
                                : "failed no volume";
            } catch (const tovikMemoryRefusal& refusal) {
                report = "refused " + std::to_string(refusal.getBytes()) + " " + std::to_string(refusal.getAvailable())
                    + "\n" + refusal.getBound();
            } catch (const std::exception& error) {
                report = std::string("failed ") + error.what();
            }
        }
        (void)!::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char block[512];
    ssize_t n = 0;
    while ((n = ::read(channel[0], block, sizeof block)) > 0)
        report.append(block, std::size_t(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return report;
}

} // namespace

TEST(NiftiControlGroup, AnImportWhoseOpenExceedsARealLimitIsRefusedNotEndedByTheKernel)
{
    std::string own, why;
    bool v1 = false;
    if (!ownGroup(own, v1, why))
        GTEST_SKIP() << why;
    ChildGroup group;
    const std::string folder = own + "/tovik-memory-test-" + std::to_string(::getpid());
    if (::mkdir(folder.c_str(), 0755) != 0)
        GTEST_SKIP() << "no group can be made below this process's own (" << folder << ": " << std::strerror(errno)
                     << ")";
    group.folder = folder;
    const std::string limitFile = folder + (v1 ? "/memory.limit_in_bytes" : "/memory.max");
    if (!isFolder(folder) || ::access(limitFile.c_str(), W_OK) != 0)
        GTEST_SKIP() << "the memory controller is not given to the groups below this process's own (" << limitFile
                     << " is missing)";

    // 160 x 250 x 250 voxels of 16 bits: 20,000,000 bytes of samples; the
    // open needs 6 bytes a voxel at the texture upload, or 4 beside the
    // tab's 64 MB of views once they have drawn.
    const std::string path = testFolder("control_group") + "/large.nii";
    NiftiTestHeader h;
    h.setGrid(160, 250, 250);
    h.setSpacing(0.9f, 1.0f, 1.2f);
    h.datatype = 4;
    h.bitpix = 16;
    writeNiftiFile(path, h, std::vector<unsigned char>(std::size_t(2) * 160 * 250 * 250, 1));
    const std::uint64_t voxels = 160ull * 250 * 250;
    const std::uint64_t needed = std::max(6 * voxels, 4 * voxels + (std::uint64_t(64) << 20));

    // A limit of 16 MB: less than the samples alone, so that an import that
    // did not ask would be ended by the kernel.
    const std::uint64_t tight = std::uint64_t(16) << 20;
    ASSERT_TRUE(writeText(limitFile, std::to_string(tight), why)) << why;
    std::string report = importInGroup(folder, path);
    if (report.rfind("not joined ", 0) == 0)
        GTEST_SKIP() << "a process cannot join the group made: " << report.substr(11);
    ASSERT_EQ(report.rfind("refused ", 0), 0u) << report;
    std::istringstream figures(report.substr(8));
    std::uint64_t asked = 0, available = 0;
    std::string bound;
    figures >> asked >> available;
    std::getline(figures, bound);
    std::getline(figures, bound);
    EXPECT_EQ(asked, needed);
    EXPECT_LT(available, tight);
    EXPECT_EQ(bound, "the memory limit of its control group, 16.0 MB, less what the group uses");

    // A limit of 256 MB holds the open (102 MB): the import loads, and is
    // not ended.
    ASSERT_TRUE(writeText(limitFile, std::to_string(std::uint64_t(256) << 20), why)) << why;
    report = importInGroup(folder, path);
    EXPECT_EQ(report, "loaded 160 250 250");
    std::remove(path.c_str());
}
