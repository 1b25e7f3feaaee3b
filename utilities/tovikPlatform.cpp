// What is the same on every platform.
#include "tovikPlatform.h"

#include "tovikPlatformSide.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace tovikPlatform {

namespace {

std::mutex faultsLock;
std::deque<InjectedFault> faults;

// Another program that opens a fresh file for a moment (a virus scanner,
// the search indexer) keeps it from being replaced: tries at growing
// intervals, about a second in all, before the failure is given.
constexpr unsigned kRetryPauses[] = {10, 20, 40, 80, 160, 300, 400};

bool passes(int error)
{
    return error == EACCES || error == EBUSY;
}

} // namespace

std::string describe(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
        return "nothing";
    case FileKind::Regular:
        return "a regular file";
    case FileKind::Folder:
        return "a folder";
    case FileKind::Link:
        return "a symbolic link";
    case FileKind::Pipe:
        return "a named pipe (FIFO)";
    case FileKind::Socket:
        return "a socket";
    case FileKind::Device:
        return "a device";
    case FileKind::Other:
        break;
    }
    return "not a file of any known kind";
}

std::string backupName(const std::string& replacement)
{
    return replacement + ".old";
}

bool replaceFile(const std::string& replacement, const std::string& target, int& error)
{
    const std::string backup = backupName(replacement);
    for (std::size_t attempt = 0;; ++attempt) {
        int failure = 0;
        if (side::replaceOnce(replacement, target, backup, failure))
            return true;
        if (!passes(failure) || attempt == std::size(kRetryPauses)) {
            error = failure;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauses[attempt]));
    }
}

void injectFaults(const std::vector<InjectedFault>& list)
{
    const std::lock_guard<std::mutex> hold(faultsLock);
    faults.assign(list.begin(), list.end());
}

InjectedFault takeInjectedFault()
{
    const std::lock_guard<std::mutex> hold(faultsLock);
    if (faults.empty())
        return InjectedFault::None;
    const InjectedFault next = faults.front();
    faults.pop_front();
    return next;
}

} // namespace tovikPlatform
