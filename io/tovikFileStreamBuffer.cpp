/*
 * Reads a file through a std::streambuf that holds one block at a time, and offers a separate
 * function that loads a whole file into memory. The block's first byte lies at file offset
 * m_blockStart, so the stream's position is m_blockStart plus the distance from eback() to gptr();
 * underflow, xsgetn and seekoff all keep to this. Reads pass their offset explicitly.
 */
#include "tovikFileStreamBuffer.h"

#include <algorithm>
#include <cstring>

// The open writes its reason into m_problem while the members are being initialised, so m_problem
// must be declared before m_file. A block size of 0 becomes 1, since a read of no bytes would look
// like the end of the file.
tovikFileStreamBuffer::tovikFileStreamBuffer(const std::string& path, std::size_t blockBytes)
    : m_file(tovikOpenRegularFile(path, m_problem)), m_blockBytes(blockBytes > 0 ? blockBytes : 1)
{
    // A failed open does not throw: the get area stays empty, reads report the end and seeks
    // return -1.
    if (m_file == tovikPlatform::kNoFile)
        return;
    m_size = tovikPlatform::fileSize(m_file);
    m_block.reset(new char[m_blockBytes]);
    setg(m_block.get(), m_block.get(), m_block.get());
}

tovikFileStreamBuffer::~tovikFileStreamBuffer()
{
    int error = 0;
    if (m_file != tovikPlatform::kNoFile)
        tovikPlatform::closeFile(m_file, error);
}

tovikFileStreamBuffer::int_type tovikFileStreamBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (m_file == tovikPlatform::kNoFile)
        return traits_type::eof();
    // Steps past the block just used up: with 4096 bytes held from offset 0, the next read starts
    // at 4096. The area is emptied before reading, so a further call at the end of the file adds 0
    // and the position stays put.
    m_blockStart += static_cast<std::uint64_t>(egptr() - eback());
    setg(m_block.get(), m_block.get(), m_block.get());
    int error = 0;
    const long long got = tovikPlatform::readAt(m_file, m_block.get(), m_blockBytes, m_blockStart, error);
    if (got <= 0)
        return traits_type::eof();
    setg(m_block.get(), m_block.get(), m_block.get() + got);
    return traits_type::to_int_type(*gptr());
}

std::streamsize tovikFileStreamBuffer::xsgetn(char* into, std::streamsize count)
{
    std::streamsize done = 0;
    // With blocks of 100 bytes, 30 held and 250 wanted, the 30 are copied first and the other 220
    // are read straight into the caller's memory. If that read gives only 150, the last 70 go
    // through the block.
    while (done < count) {
        const std::streamsize held = egptr() - gptr();
        if (held > 0) {
            const std::streamsize take = std::min(held, count - done);
            std::memcpy(into + done, gptr(), static_cast<std::size_t>(take));
            gbump(static_cast<int>(take));
            done += take;
            continue;
        }
        if (m_file == tovikPlatform::kNoFile)
            break;
        const std::size_t left = static_cast<std::size_t>(count - done);
        if (left < m_blockBytes) {
            if (traits_type::eq_int_type(underflow(), traits_type::eof()))
                break;
            continue;
        }
        // At least a block: no copy through the block.
        const std::uint64_t position = m_blockStart + static_cast<std::uint64_t>(egptr() - eback());
        int error = 0;
        const long long got = tovikPlatform::readAt(m_file, into + done, left, position, error);
        // The block is now empty and starts where the direct read ended, which keeps the position
        // right for the next read or seek.
        m_blockStart = position + static_cast<std::uint64_t>(got > 0 ? got : 0);
        setg(m_block.get(), m_block.get(), m_block.get());
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

tovikFileStreamBuffer::pos_type tovikFileStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                               std::ios_base::openmode)
{
    if (m_file == tovikPlatform::kNoFile)
        return pos_type(off_type(-1));
    // The logical position, not the end of what was read from the file; a seek by 0 from here
    // reports it and keeps the block.
    const off_type current = static_cast<off_type>(m_blockStart) + (gptr() - eback());
    const off_type base = direction == std::ios_base::beg ? 0
        : direction == std::ios_base::cur                 ? current
                                                          : static_cast<off_type>(m_size);
    const off_type target = base + offset;
    if (target < 0)
        return pos_type(off_type(-1));
    const off_type blockStart = static_cast<off_type>(m_blockStart);
    // The end of the block counts as inside: with 4096 bytes held from offset 4096, targets 4096
    // to 8192 keep it, and at 8192 the next read calls underflow.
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
    const tovikPlatform::FileHandle file = tovikOpenRegularFile(path, problem);
    if (file == tovikPlatform::kNoFile)
        return false;
    // Closes the file on every way out below, including an allocation that throws.
    struct Closer {
        tovikPlatform::FileHandle file;
        ~Closer()
        {
            int error = 0;
            tovikPlatform::closeFile(file, error);
        }
    } closer{file};
    const std::uint64_t fileSize = tovikPlatform::fileSize(file);
    if (fileSize == 0) {
        problem = "an empty file";
        return false;
    }
    // Checked before the allocation, so maxBytes bounds the memory taken.
    if (fileSize > maxBytes) {
        problem = "a file larger than any volume the import takes";
        return false;
    }
    bytes.reset(new char[static_cast<std::size_t>(fileSize)]);
    int error = 0;
    // A short count is a failure too, for instance when the file has shrunk since its size was
    // taken. size is then still 0, though bytes already holds a new buffer.
    if (tovikPlatform::readAt(file, bytes.get(), static_cast<std::size_t>(fileSize), 0, error)
        != static_cast<long long>(fileSize)) {
        problem = "the file cannot be read";
        return false;
    }
    size = static_cast<std::size_t>(fileSize);
    return true;
}
