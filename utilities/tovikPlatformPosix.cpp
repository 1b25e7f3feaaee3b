// The POSIX side of tovikPlatform (Linux).
#include "tovikPlatform.h"

#include "tovikPlatformSide.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// A sanitizer's allocator stands in for the C library's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOVIK_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOVIK_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace tovikPlatform {

namespace {

// Looks at the type bits of a mode only. Link can come out only for a mode taken with lstat, since
// stat and fstat report what lies at the end of the link.
FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}

// AT_EACCESS makes the check with the effective user and group, the ones an open would use, not
// the real ones. Links are followed, and any failure, a missing file among them, counts as no.
bool effectiveUserMayWrite(const char* path)
{
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// Descriptors are ints widened to FileHandle, so narrowing one back loses nothing and kNoFile
// stays -1.
int asDescriptor(FileHandle file)
{
    return static_cast<int>(file);
}

} // namespace

bool fileStatus(const std::string& path, bool followLinks, FileStatus& status, int& error)
{
    // Reset first, so that the early return for a missing path leaves kind Missing and every
    // figure zero, whatever the caller passed in.
    status = FileStatus();
    struct stat s { };
    const int result = followLinks ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s);
    if (result != 0) {
        // ENOTDIR means that a part before the last is not a folder: with a regular file "a",
        // nothing can be named "a/b". Both cases are an answer, not a failure, and error is left
        // as it was.
        if (errno == ENOENT || errno == ENOTDIR)
            return true; // FileKind::Missing
        error = errno;
        return false;
    }
    status.kind = kindOf(s.st_mode);
    status.permissions = static_cast<unsigned>(s.st_mode & 07777);
    if (status.kind == FileKind::Regular) {
        status.size = static_cast<std::uint64_t>(s.st_size);
        status.modifiedSeconds = double(s.st_mtim.tv_sec) + 1e-9 * double(s.st_mtim.tv_nsec);
    }
    // The bits are tested first because root passes the access check even on a 0444 file (0444 &
    // 0222 is 0). A link is left out since the access check would follow it and answer for its
    // target.
    status.writable = (s.st_mode & 0222) != 0 && status.kind != FileKind::Link && effectiveUserMayWrite(path.c_str());
    return true;
}

// readlink neither ends the text with a null nor tells when it cut it, so a buffer filled to the
// brim is taken as perhaps cut and the call is made again with twice the room.
std::string readLink(const std::string& link, int& error)
{
    std::vector<char> text(256);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
        if (n < 0) {
            error = errno;
            return std::string();
        }
        // An empty text is the sign of failure to the caller, so it must not be returned without
        // an error.
        if (n == 0) {
            error = EINVAL;
            return std::string();
        }
        // Strictly less: a text of exactly 256 bytes fills the first buffer, is read again into
        // 512 and returned then.
        if (std::size_t(n) < text.size())
            return std::string(text.data(), std::size_t(n));
        text.resize(text.size() * 2);
    }
}

bool makeLink(const std::string& text, const std::string& link, int& error)
{
    // The text is stored unchecked, so a link to nothing can be made; an existing name at link
    // fails with EEXIST.
    if (::symlink(text.c_str(), link.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool folderWritable(const std::string& folder)
{
    // An empty folder, as left by a path without a folder part, stands for the current one.
    return effectiveUserMayWrite(folder.empty() ? "." : folder.c_str());
}

FileHandle openRegularFileForReading(const std::string& path, FileKind& kind, int& error)
{
    // Together these tell the caller why kNoFile came back: Regular with an error set means a call
    // failed, another kind with error 0 means the file opened but was refused for its kind.
    kind = FileKind::Regular;
    error = 0;
    // Without O_NONBLOCK the open itself waits for a writer when the path
    // names a FIFO.
    int file = -1;
    // A signal may interrupt the open, which is then made again. O_CLOEXEC keeps the descriptor
    // from programs started later, and O_NOCTTY keeps a terminal from becoming the process's
    // controlling one.
    do
        file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (file < 0 && errno == EINTR);
    if (file < 0) {
        // Saved before the stat below, which may overwrite errno.
        error = errno;
        // A socket refuses the open itself: say what it is.
        struct stat s { };
        if (error == ENOENT)
            kind = FileKind::Missing;
        else if ((error == ENXIO || error == EOPNOTSUPP) && ::stat(path.c_str(), &s) == 0)
            kind = kindOf(s.st_mode);
        return kNoFile;
    }
    struct stat s { };
    // Asks the descriptor, not the path: the name may have come to mean another file since the
    // open.
    if (::fstat(file, &s) != 0) {
        error = errno;
        ::close(file);
        return kNoFile;
    }
    kind = kindOf(s.st_mode);
    if (kind != FileKind::Regular) {
        ::close(file);
        return kNoFile;
    }
    // Reads of a regular file never wait; blocking reads keep their meaning.
    const int flags = ::fcntl(file, F_GETFL);
    // Takes off only the one flag and leaves the others; if the flags cannot be read, the file is
    // returned as it is.
    if (flags >= 0)
        ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

// O_EXCL makes the check for an existing name and the creation one step, and refuses a symbolic
// link there even if it leads nowhere. The permissions bind later opens only: a file created 0444
// can still be written through this handle.
FileHandle createNewFile(const std::string& path, unsigned permissions, int& error)
{
    int file = -1;
    do
        file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions & 07777));
    while (file < 0 && errno == EINTR);
    if (file < 0)
        error = errno;
    // A failed open gives -1, which is kNoFile.
    return file;
}

// pread leaves the file's own position alone, so threads can read one handle at different offsets.
// Short reads are added up: 100 bytes asked at offset 50 of a 120-byte file give 70, then 0 at the
// end, and 70 is returned.
long long readAt(FileHandle file, void* target, std::size_t count, std::uint64_t offset, int& error)
{
    auto* into = static_cast<char*>(target);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(asDescriptor(file), into + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

// Writes at the handle's position, which starts at 0 after createNewFile and moves on with each
// call. After a failure part of the bytes may already be in the file.
bool writeAll(FileHandle file, const void* bytes, std::size_t count, int& error)
{
    const auto* from = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(asDescriptor(file), from, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so EIO stands for it; going on instead
            // could loop forever.
            error = n < 0 ? errno : EIO;
            return false;
        }
        from += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Belongs after the last writeAll and before closeFile and replaceFile, so that the target's name
// never leads to contents that are not yet on disk.
bool syncToDisk(FileHandle file, int& error)
{
    if (::fsync(asDescriptor(file)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool setPermissions(FileHandle file, unsigned permissions, int& error)
{
    // Unlike the mode given to createNewFile, this one is not cut by the umask: with umask 022,
    // 0666 gives 0644 there and 0666 here.
    if (::fchmod(asDescriptor(file), static_cast<mode_t>(permissions & 07777)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// 0 also stands for a failure or a file that is not regular, so the caller cannot tell these from
// an empty file.
std::uint64_t fileSize(FileHandle file)
{
    struct stat s { };
    if (::fstat(asDescriptor(file), &s) != 0 || !S_ISREG(s.st_mode) || s.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(s.st_size);
}

bool closeFile(FileHandle file, int& error)
{
    // Not retried on EINTR: the descriptor is gone either way on Linux.
    if (::close(asDescriptor(file)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

namespace side {

// One attempt; the waiting and trying again are replaceFile's, which goes by the error set here.
// The unnamed parameter is the backup name.
bool replaceOnce(const std::string& replacement, const std::string& target, const std::string&, int& error)
{
    // rename replaces the earlier file in one step, or leaves both as they
    // were: no backup is needed.
    switch (takeInjectedFault()) {
    // Each attempt takes one fault: with {Busy, Busy} listed, replaceFile fails twice, pauses 10
    // and 20 ms, and the third attempt makes the real rename.
    case InjectedFault::None:
        break;
    case InjectedFault::Busy:
        error = EBUSY;
        return false;
    case InjectedFault::Denied:
        error = EACCES;
        return false;
    // EIO is not among the errors replaceFile tries again, so these end it at the first attempt.
    case InjectedFault::Failed:
    case InjectedFault::KeptApart:
    case InjectedFault::MovedAside:
        error = EIO;
        return false;
    }
    if (std::rename(replacement.c_str(), target.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

} // namespace side

bool removeFile(const std::string& path, int& error)
{
    // Removes the name only: a symbolic link goes without its target, and a file still open keeps
    // its contents until it is closed.
    if (::unlink(path.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool createFolder(const std::string& path, int& error)
{
    // The umask is taken off the mode: 022 leaves 0755.
    if (::mkdir(path.c_str(), 0777) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool removeFolder(const std::string& path, int& error)
{
    if (::rmdir(path.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

long processId()
{
    return static_cast<long>(::getpid());
}

bool processEnded(long id)
{
    // Signal 0 sends nothing and only checks that the process exists. Another user's process gives
    // EPERM, not ESRCH, and so counts as running. Ids of 0 and below would address process groups,
    // hence the first test.
    return id > 0 && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

// Adds the start, counted in ticks since the boot, to the time of the boot: 250000 ticks at 100 a
// second is 2500 seconds after it. Every figure that cannot be had ends in -1.
double processStartSeconds(long id)
{
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(id) + "/stat").c_str(), "r");
    if (!stat)
        return -1;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The command name (field 2) may hold blanks and parentheses: count the
    // fields from the last ')'. The start time is field 22, clock ticks
    // since the boot.
    const char* rest = read ? std::strrchr(line, ')') : nullptr;
    if (!rest)
        return -1;
    unsigned long long ticks = 0;
    // The ')' ends field 2 and each blank opens the next field, so the 20th blank leads to field
    // 22, whose number starts just behind it.
    int field = 2;
    for (const char* p = rest + 1; *p && field < 22; ++p)
        if (*p == ' ' && ++field == 22)
            ticks = std::strtoull(p + 1, nullptr, 10);
    if (field != 22)
        return -1;
    std::FILE* system = std::fopen("/proc/stat", "r");
    if (!system)
        return -1;
    unsigned long long boot = 0;
    while (std::fgets(line, sizeof line, system))
        if (std::sscanf(line, "btime %llu", &boot) == 1)
            break;
    std::fclose(system);
    const long tick = ::sysconf(_SC_CLK_TCK);
    // boot is still 0 when no btime line was found; tick is a divisor.
    if (boot == 0 || tick <= 0)
        return -1;
    return double(boot) + double(ticks) / double(tick);
}

std::optional<std::string> environmentVariable(const std::string& name)
{
    // Copied, since a later change of the environment may overwrite the text. A variable set to
    // nothing gives an empty string, not nullopt.
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

double processorSeconds()
{
    // Threads add up: four busy for one second count about four.
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::size_t pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// madvise takes only a start on a page boundary; it refuses another with EINVAL, and the advice is
// then simply not given.
void adviseHugePages(void* start, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    (void)::madvise(start, bytes, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

std::optional<long long> heldHeapBytes()
{
#if defined(__GLIBC__) && !defined(TOVIK_SANITIZER_ALLOCATOR)
    // mallinfo2 counts in size_t, where the older mallinfo's int fields wrap beyond 2 GB. uordblks
    // leaves out the blocks mapped on their own, so hblkhd is added.
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
#else
    return std::nullopt;
#endif
}

bool canReserveAddressSpace(std::size_t bytes)
{
    // Without access and with MAP_NORESERVE no memory is set aside, so this asks about address
    // space alone. The answer holds for this moment only, and 0 bytes gives false because mmap
    // refuses an empty block.
    void* block = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED)
        return false;
    ::munmap(block, bytes);
    return true;
}

namespace {

// The text of a small file of /proc or /sys; false when it cannot be read.
bool readSmallFile(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    text.clear();
    char block[4096];
    std::size_t n = 0;
    // Files of /proc give their size as 0, so the text is read until it ends. Past 1 MiB reading
    // stops and the part read so far counts as a success.
    while ((n = std::fread(block, 1, sizeof block, file)) > 0 && text.size() < (std::size_t(1) << 20))
        text.append(block, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

// A whole decimal number, blanks around it allowed; false for anything else
// ("max" among them).
bool parseCount(const std::string& text, std::uint64_t& value)
{
    std::size_t i = text.find_first_not_of(" \t\n");
    if (i == std::string::npos || text[i] < '0' || text[i] > '9')
        return false;
    std::uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint64_t digit = std::uint64_t(text[i] - '0');
        // Tested before multiplying, which would wrap unnoticed. With n at 1844674407370955161 a
        // further 5 just reaches UINT64_MAX and passes, while a 6 is refused.
        if (n > (UINT64_MAX - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    // Only blanks may follow, such as the newline these files end with; "12 34" is refused.
    if (text.find_first_not_of(" \t\n", i) != std::string::npos)
        return false;
    value = n;
    return true;
}

// The number after `key` on the line that starts with it in a list of
// "key value" lines (memory.stat, or /proc/meminfo with its "Key:" and
// "kB"); false when there is no such line.
bool listedCount(const std::string& list, const std::string& key, std::uint64_t& value)
{
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        // The key must start the line and be followed by a blank, so "inactive_file" matches
        // neither "total_inactive_file" nor a longer name that begins with it.
        if (list.compare(at, key.size(), key) == 0 && at + key.size() < end
            && (list[at + key.size()] == ' ' || list[at + key.size()] == '\t')) {
            std::string rest = list.substr(at + key.size(), end - at - key.size());
            const std::size_t unit = rest.find("kB");
            // A "kB" here is 1024 bytes: "8000000 kB" becomes 8192000000. Without the unit the
            // number is taken as it stands.
            const std::uint64_t scale = unit == std::string::npos ? 1 : 1024;
            if (unit != std::string::npos)
                rest.erase(unit);
            // value may already hold the unscaled number when this fails, so callers use it only
            // after true.
            if (!parseCount(rest, value) || value > UINT64_MAX / scale)
                return false;
            value *= scale;
            return true;
        }
        at = end + 1;
    }
    return false;
}

bool isFolder(const std::string& path)
{
    struct stat s { };
    return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Where the files of the process's memory controller lie: the top of its
// hierarchy and the process's group below it, as /proc/self/cgroup names it.
struct MemoryGroup {
    std::string top;
    std::string path; // "/..." below top; "/" for the top itself
    bool v1 = false;
};

bool memoryGroup(const std::string& root, MemoryGroup& group)
{
    std::string lines;
    if (!readSmallFile(root + "/proc/self/cgroup", lines))
        return false;
    // "id:controllers:path" a line; v1 names its controllers, v2 has id 0
    // and none.
    std::string v1Path, v2Path;
    bool haveV1 = false, haveV2 = false;
    std::size_t at = 0;
    while (at < lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(at, end - at);
        at = end + 1;
        // Split at the first two colons only, since the path may hold colons of its own.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first);
        // The added commas let ",memory," match a whole name anywhere in the list, as in
        // ",cpu,memory,"; v2's empty list becomes ",,".
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        const std::string path = line.substr(second + 1);
        if (controllers.find(",memory,") != std::string::npos) {
            haveV1 = true;
            v1Path = path;
        } else if (id == "0" && controllers == ",,") {
            haveV2 = true;
            v2Path = path;
        }
    }
    const std::string v1Top = root + "/sys/fs/cgroup/memory";
    // v1 goes first: where both hierarchies are in use, a line that names memory shows that v1
    // holds the controller. If its folder is not there, v2 is tried.
    if (haveV1 && isFolder(v1Top)) {
        group = MemoryGroup{v1Top, v1Path, true};
        return true;
    }
    const std::string v2Top = root + "/sys/fs/cgroup";
    if (haveV2 && isFolder(v2Top)) {
        group = MemoryGroup{v2Top, v2Path, false};
        return true;
    }
    return false;
}

// v1 gives a group without a limit the largest count of pages it keeps
// (9223372036854771712 with 4 KiB pages): any figure this large is none.
constexpr std::uint64_t kNoLimit = std::uint64_t(1) << 62;

} // namespace

MemoryRoom memoryRoom(const std::string& root)
{
    MemoryRoom room;
    std::string meminfo;
    std::uint64_t available = 0;
    if (readSmallFile(root + "/proc/meminfo", meminfo) && listedCount(meminfo, "MemAvailable:", available))
        room.machineAvailable = available;

    MemoryGroup group;
    // Without a group the machine's figure is still returned; the two are found independently.
    if (!memoryGroup(root, group))
        return room;
    const char* limitName = group.v1 ? "/memory.limit_in_bytes" : "/memory.max";
    const char* usageName = group.v1 ? "/memory.usage_in_bytes" : "/memory.current";
    // v1's plain figure leaves out the groups below, so its total is taken; v2's plain figure
    // already includes them.
    const char* cacheName = group.v1 ? "total_inactive_file" : "inactive_file";
    // A container that mounts its own group as the top of the hierarchy
    // lists the host's path to it: the top is then the process's group.
    std::string path = group.path;
    // A slash left at the end would make the climb below visit the same folder twice.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path[0] != '/' || !isFolder(group.top + path))
        path = "/";
    // The process's group and every group above it up to the top: the
    // limit of each holds, and the one that leaves the least room counts.
    for (;;) {
        const std::string folder = path == "/" ? group.top : group.top + path;
        std::string text;
        std::uint64_t limit = 0, usage = 0;
        // A group counts only when both its limit and its usage can be read. "max" fails
        // parseCount, and so a group without a limit is passed over while the climb goes on.
        if (readSmallFile(folder + limitName, text) && parseCount(text, limit) && limit < kNoLimit
            && readSmallFile(folder + usageName, text) && parseCount(text, usage)) {
            std::uint64_t cache = 0;
            // Without the cache figure all usage counts as used, which gives the smaller room.
            if (!readSmallFile(folder + "/memory.stat", text) || !listedCount(text, cacheName, cache))
                cache = 0;
            // The files are read one after another, so cache may exceed usage, and usage may
            // exceed the limit; both differences stop at 0 rather than wrap. A limit of 1000 with
            // usage 900 and cache 300 gives 600 used and 400 left.
            const std::uint64_t used = usage - std::min(cache, usage);
            const std::uint64_t left = limit > used ? limit - used : 0;
            // Room and limit are replaced together, so they describe one group: 400 left in a
            // group and 250 in its parent gives 250 and the parent's limit.
            if (!room.limitRoom || left < *room.limitRoom) {
                room.limitRoom = left;
                room.limit = limit;
            }
        }
        if (path == "/")
            break;
        const std::size_t slash = path.rfind('/');
        // "/a/b" goes to "/a" and then to "/". The first slash needs its own case: substr would
        // give an empty path, which never equals "/" and would not end the loop.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return room;
}

// Speaks for the platform, not for one reading: memoryRoom may still return empty figures here.
bool tellsMemoryRoom()
{
    return true;
}

} // namespace tovikPlatform
