#include "tovikAtomicFile.h"

#include "tovikSaveTarget.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <streambuf>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> temporaryCounter{0};

const char kTemporaryInfix[] = ".tmp-";

// The pid of a name "<name>.tmp-<pid>-<n>" (both numbers decimal digits
// only), or 0 when entry is not such a name of name.
pid_t temporaryOwner(const std::string& entry, const std::string& name)
{
    const std::string prefix = name + kTemporaryInfix;
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    long long pid = 0;
    std::size_t i = prefix.size();
    const std::size_t pidStart = i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && i - pidStart < 10)
        pid = pid * 10 + (entry[i++] - '0');
    if (i == pidStart || i == entry.size() || entry[i] != '-')
        return 0;
    const std::size_t counterStart = ++i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9')
        ++i;
    if (i == counterStart || i != entry.size() || pid <= 0 || pid > 0x7fffffff)
        return 0;
    return pid_t(pid);
}

// When the running process pid started, in seconds since the epoch; -1 when
// it cannot be told (then nothing of it is taken for stale).
double processStart(pid_t pid)
{
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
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

} // namespace

int tovikAtomicFile::removeStaleTemporaries(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = temporaryOwner(entry->d_name, name);
        if (owner == 0)
            continue;
        const std::string file = (slash == std::string::npos ? std::string() : folder) + entry->d_name;
        struct stat s;
        if (::lstat(file.c_str(), &s) != 0 || !S_ISREG(s.st_mode))
            continue;
        bool stale = ::kill(owner, 0) != 0 && errno == ESRCH;
        if (!stale) {
            // The pid runs: its writer's file, unless the file predates it.
            // Start times are known to a second or so; keep a margin.
            const double start = processStart(owner);
            stale = start > 0 && double(s.st_mtime) + 2 < start;
        }
        if (stale && ::unlink(file.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// The stream's buffer over the temporary file's descriptor. It keeps the
// system's reason for the first failed write, which a std::ofstream loses.
class tovikAtomicFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : m_fd(fd), m_bytes(1 << 16) { setp(m_bytes.data(), m_bytes.data() + m_bytes.size()); }
    ~Buffer() override { close(); }

    int error() const { return m_error; }
    // Writes what is buffered, syncs the file to disk and closes it; false
    // (error() says why) when any of it fails.
    bool finish()
    {
        if (sync() != 0)
            return false;
        if (::fsync(m_fd) != 0) {
            m_error = errno;
            return false;
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            m_error = errno;
            return false;
        }
        return true;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        if (m_error != 0 || m_fd < 0) {
            setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
            if (m_error == 0)
                m_error = EBADF;
            return -1;
        }
        const char* p = pbase();
        while (p < pptr()) {
            const ssize_t n = ::write(m_fd, p, size_t(pptr() - p));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : EIO;
                setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
                return -1;
            }
            p += n;
        }
        setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
        return 0;
    }

private:
    int m_fd;
    int m_error = 0;
    std::vector<char> m_bytes;
};

tovikAtomicFile::tovikAtomicFile(const std::string& requested) : m_path(requested), m_stream(nullptr)
{
    m_stream.imbue(std::locale::classic());
    m_stream.setstate(std::ios::badbit); // until the temporary file is open
    // A link is written through to its file, which is replaced in its own
    // folder; a protected file is refused.
    std::string refusal;
    m_targetPath = tovikSaveTarget::resolve(requested, refusal);
    if (m_targetPath.empty()) {
        m_error = "cannot save " + requested + ": " + refusal;
        return;
    }
    const std::string& path = m_targetPath;
    struct stat earlier;
    const bool hasEarlier = ::stat(path.c_str(), &earlier) == 0;
    if (hasEarlier && !S_ISREG(earlier.st_mode)) {
        fail("cannot replace", path, EISDIR);
        return;
    }
    removeStaleTemporaries(path);
    // A fresh name that no other writer (another object, another process)
    // holds: O_EXCL refuses one that exists.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temporaryPath
            = path + kTemporaryInfix + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
        fd = ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        m_temporaryPath.clear();
        // Mostly the folder is the cause: say so, and which folder.
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (error == ENOENT)
            m_error = "cannot save " + path + ": the folder " + folder + " does not exist";
        else if (error == EACCES || error == EPERM || error == EROFS)
            m_error = "cannot save " + path + ": the folder " + folder + " cannot be written to ("
                + std::strerror(error) + ")";
        else
            fail("cannot create a temporary file beside", path, error);
        return;
    }
    if (hasEarlier)
        (void)::fchmod(fd, earlier.st_mode & 07777); // at worst the file gets the usual bits
    m_buffer = std::make_unique<Buffer>(fd);
    m_stream.rdbuf(m_buffer.get()); // clears the state
    m_open = true;
}

tovikAtomicFile::~tovikAtomicFile()
{
    discard();
}

bool tovikAtomicFile::copyExisting()
{
    if (!m_open)
        return false;
    const int fd = ::open(m_targetPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        fail("cannot read", m_targetPath, errno);
        return false;
    }
    char bytes[8192];
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail("cannot read", m_targetPath, error);
            return false;
        }
        if (n == 0)
            break;
        m_stream.write(bytes, n);
    }
    ::close(fd);
    return true;
}

bool tovikAtomicFile::commit()
{
    if (!m_open)
        return false;
    m_stream.flush();
    // The bytes reach the disk before the name moves, so that a crash right
    // after the rename never leaves an empty file under the target's name.
    if (!m_stream || !m_buffer->finish()) {
        fail("cannot write", m_path, m_buffer->error());
        return false;
    }
    if (std::rename(m_temporaryPath.c_str(), m_targetPath.c_str()) != 0) {
        fail("cannot rename " + m_temporaryPath + " to", m_targetPath, errno);
        return false;
    }
    m_temporaryPath.clear();
    m_open = false;
    m_stream.setstate(std::ios::badbit); // nothing more reaches the file
    return true;
}

void tovikAtomicFile::discard()
{
    if (m_buffer)
        m_buffer->close();
    m_stream.setstate(std::ios::badbit);
    if (!m_temporaryPath.empty())
        std::remove(m_temporaryPath.c_str());
    m_temporaryPath.clear();
    m_open = false;
}

void tovikAtomicFile::fail(const std::string& what, const std::string& file, int error)
{
    m_error = what + " " + file + ": " + (error != 0 ? std::strerror(error) : "input/output error");
    discard();
}
