#include "tovikAtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> temporaryCounter{0};

} // namespace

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

tovikAtomicFile::tovikAtomicFile(const std::string& path) : m_path(path), m_stream(nullptr)
{
    m_stream.imbue(std::locale::classic());
    m_stream.setstate(std::ios::badbit); // until the temporary file is open
    struct stat earlier;
    const bool hasEarlier = ::stat(path.c_str(), &earlier) == 0;
    if (hasEarlier && !S_ISREG(earlier.st_mode)) {
        fail("cannot replace", path, EISDIR);
        return;
    }
    // A fresh name that no other writer (another object, another process)
    // holds: O_EXCL refuses one that exists.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temporaryPath = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
        fd = ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        m_temporaryPath.clear();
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
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        fail("cannot read", m_path, errno);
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
            fail("cannot read", m_path, error);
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
        fail("cannot write", m_temporaryPath, m_buffer->error());
        return false;
    }
    if (std::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) {
        fail("cannot rename " + m_temporaryPath + " to", m_path, errno);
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
