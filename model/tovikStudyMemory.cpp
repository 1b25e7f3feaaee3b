/*
 * Estimates the memory a study needs and refuses work that exceeds what the system reports as
 * free. requireRoom asks room for the tighter bound and throws if the request is larger. The
 * system root that the figures are read under is shared by all threads and guarded by one lock.
 */
#include "tovikStudyMemory.h"

#include "tovikOutOfMemory.h"
#include "tovikPlatform.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

// A function-local static is built on first use, so it is ready even during static initialisation.
std::mutex& rootLock()
{
    static std::mutex lock;
    return lock;
}

std::string& rootFolder()
{
    static std::string folder = "/";
    return folder;
}

// Caps instead of truncating where std::size_t is narrower than 64 bits.
std::size_t asSize(std::uint64_t bytes)
{
    return std::size_t(std::min<std::uint64_t>(bytes, std::numeric_limits<std::size_t>::max()));
}

} // namespace

namespace tovikStudyMemory {

std::uint64_t neededBytes(std::uint64_t voxels, std::uint64_t importPeak)
{
    // The phases are not added up: the largest single demand decides.
    return std::max({importPeak, voxels * kOpenBytesPerVoxel, voxels * 4 + kTabBytes});
}

bool room(std::uint64_t& bytes, std::string& bound)
{
    const tovikPlatform::MemoryRoom figures = tovikPlatform::memoryRoom(systemRoot());
    // The group's limit wins ties, and also when the machine's figure is absent.
    if (figures.limitRoom && (!figures.machineAvailable || *figures.limitRoom <= *figures.machineAvailable)) {
        bytes = *figures.limitRoom;
        bound = "the memory limit of its control group, " + tovikMegabytesText(asSize(figures.limit.value_or(0)))
            + ", less what the group uses";
        return true;
    }
    if (figures.machineAvailable) {
        bytes = *figures.machineAvailable;
        bound = "the memory the machine has available";
        return true;
    }
    return false;
}

void requireRoom(std::uint64_t bytes, const std::string& purpose)
{
    std::uint64_t available = 0;
    std::string bound;
    // Without any figure the request is let through.
    if (!room(available, bound) || bytes <= available)
        return;
    throw tovikMemoryRefusal(asSize(bytes), purpose, asSize(available), bound);
}

void setSystemRoot(const std::string& root)
{
    const std::lock_guard<std::mutex> hold(rootLock());
    rootFolder() = root;
}

std::string systemRoot()
{
    const std::lock_guard<std::mutex> hold(rootLock());
    // The copy is made before the lock is released.
    return rootFolder();
}

} // namespace tovikStudyMemory
