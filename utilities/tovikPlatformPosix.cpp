// The POSIX side of tovikPlatform (Linux).
#include "tovikPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovikPlatform {

namespace {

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

bool effectiveUserMayWrite(const char* path)
{
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

int asDescriptor(FileHandle file)
{
    return static_cast<int>(file);
}

} // namespace

bool fileStatus(const std::string& path, bool followLinks, FileStatus& status, int& error)
{
    status = FileStatus();
    struct stat s { };
    const int result = followLinks ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s);
    if (result != 0) {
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
    status.writable = (s.st_mode & 0222) != 0 && status.kind != FileKind::Link && effectiveUserMayWrite(path.c_str());
    return true;
}

std::string readLink(const std::string& link, int& error)
{
    std::vector<char> text(256);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
        if (n < 0) {
            error = errno;
            return std::string();
        }
        if (n == 0) {
            error = EINVAL;
            return std::string();
        }
        if (std::size_t(n) < text.size())
            return std::string(text.data(), std::size_t(n));
        text.resize(text.size() * 2);
    }
}

bool folderWritable(const std::string& folder)
{
    return effectiveUserMayWrite(folder.empty() ? "." : folder.c_str());
}

FileHandle openRegularFileForReading(const std::string& path, FileKind& kind, int& error)
{
    kind = FileKind::Regular;
    error = 0;
    // Without O_NONBLOCK the open itself waits for a writer when the path
    // names a FIFO.
    int file = -1;
    do
        file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (file < 0 && errno == EINTR);
    if (file < 0) {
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
    if (flags >= 0)
        ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

FileHandle createNewFile(const std::string& path, unsigned permissions, int& error)
{
    int file = -1;
    do
        file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions & 07777));
    while (file < 0 && errno == EINTR);
    if (file < 0)
        error = errno;
    return file;
}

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

bool writeAll(FileHandle file, const void* bytes, std::size_t count, int& error)
{
    const auto* from = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(asDescriptor(file), from, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        from += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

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
    if (::fchmod(asDescriptor(file), static_cast<mode_t>(permissions & 07777)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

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

bool replaceFile(const std::string& replacement, const std::string& target, int& error)
{
    if (std::rename(replacement.c_str(), target.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool removeFile(const std::string& path, int& error)
{
    if (::unlink(path.c_str()) != 0) {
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
    return id > 0 && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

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
    if (boot == 0 || tick <= 0)
        return -1;
    return double(boot) + double(ticks) / double(tick);
}

std::optional<std::string> environmentVariable(const std::string& name)
{
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

double processorSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::size_t pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

void adviseHugePages(void* start, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    (void)::madvise(start, bytes, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

} // namespace tovikPlatform
