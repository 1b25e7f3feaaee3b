#include "tovikFileStreamBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
// The size of a regular file, 0 for anything else (a pipe, a device).
std::uint64_t regularFileSize(int file)
{
    struct stat status { };
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

// Up to `count` bytes at `offset`; fewer only at the end of the file, -1 on
// an error.
long long readAt(int file, char* target, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(file, target + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}
} // namespace

int tovikOpenRegularFile(const std::string& path, std::string& problem)
{
    // Without O_NONBLOCK the open itself waits for a writer when the path
    // names a FIFO: the file is judged on the descriptor that was opened, so
    // a file swapped for something else after a folder was listed is caught.
    int file = -1;
    do
        file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (file < 0 && errno == EINTR);
    if (file < 0) {
        problem = errno == EACCES ? "the file cannot be opened: permission denied"
            : errno == ENOENT     ? "the file does not exist"
                                  : "the file cannot be opened";
        return -1;
    }
    struct stat status { };
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        problem = "not a regular file (a folder, pipe, socket or device)";
        return -1;
    }
    // Reads of a regular file never wait; blocking reads keep their meaning.
    const int flags = ::fcntl(file, F_GETFL);
    if (flags >= 0)
        ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    problem.clear();
    return file;
}

bool tovikIsRegularFile(const std::string& path, std::string& problem)
{
    const int file = tovikOpenRegularFile(path, problem);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}

tovikFileStreamBuffer::tovikFileStreamBuffer(const std::string& path, std::size_t blockBytes)
    : m_file(tovikOpenRegularFile(path, m_problem)), m_blockBytes(blockBytes > 0 ? blockBytes : 1)
{
    if (m_file < 0)
        return;
    m_size = regularFileSize(m_file);
    m_block.reset(new char[m_blockBytes]);
    setg(m_block.get(), m_block.get(), m_block.get());
}

tovikFileStreamBuffer::~tovikFileStreamBuffer()
{
    if (m_file >= 0)
        ::close(m_file);
}

tovikFileStreamBuffer::int_type tovikFileStreamBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (m_file < 0)
        return traits_type::eof();
    m_blockStart += static_cast<std::uint64_t>(egptr() - eback());
    setg(m_block.get(), m_block.get(), m_block.get());
    const long long got = readAt(m_file, m_block.get(), m_blockBytes, m_blockStart);
    if (got <= 0)
        return traits_type::eof();
    setg(m_block.get(), m_block.get(), m_block.get() + got);
    return traits_type::to_int_type(*gptr());
}

tovikFileStreamBuffer::pos_type tovikFileStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                               std::ios_base::openmode)
{
    if (m_file < 0)
        return pos_type(off_type(-1));
    const off_type current = static_cast<off_type>(m_blockStart) + (gptr() - eback());
    const off_type base = direction == std::ios_base::beg ? 0
        : direction == std::ios_base::cur                 ? current
                                                          : static_cast<off_type>(m_size);
    const off_type target = base + offset;
    if (target < 0)
        return pos_type(off_type(-1));
    const off_type blockStart = static_cast<off_type>(m_blockStart);
    if (target >= blockStart && target <= blockStart + (egptr() - eback())) {
        // Inside the block held: no call of the system.
        setg(eback(), eback() + (target - blockStart), egptr());
    } else {
        m_blockStart = static_cast<std::uint64_t>(target);
        setg(m_block.get(), m_block.get(), m_block.get());
    }
    return pos_type(target);
}

tovikFileStreamBuffer::pos_type tovikFileStreamBuffer::seekpos(pos_type position, std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

bool tovikReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::unique_ptr<char[]>& bytes,
                        std::size_t& size, std::string& problem)
{
    size = 0;
    const int file = tovikOpenRegularFile(path, problem);
    if (file < 0)
        return false;
    struct Closer {
        int file;
        ~Closer() { ::close(file); }
    } closer{file};
    const std::uint64_t fileSize = regularFileSize(file);
    if (fileSize == 0) {
        problem = "an empty file";
        return false;
    }
    if (fileSize > maxBytes) {
        problem = "a file larger than any volume the import takes";
        return false;
    }
    bytes.reset(new char[static_cast<std::size_t>(fileSize)]);
    if (readAt(file, bytes.get(), static_cast<std::size_t>(fileSize), 0) != static_cast<long long>(fileSize)) {
        problem = "the file cannot be read";
        return false;
    }
    size = static_cast<std::size_t>(fileSize);
    return true;
}
