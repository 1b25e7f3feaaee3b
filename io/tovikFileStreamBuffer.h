#ifndef TOVIKFILESTREAMBUFFER_H
#define TOVIKFILESTREAMBUFFER_H

#include "tovikRegularFile.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

// A read-only stream over a file that reads it in blocks at the offsets
// asked for and seeks inside the block it holds without asking the system:
// a walk over a file's element headers, which skips values here and there,
// then costs one read of the system per block instead of a seek and a read
// per skip. A read larger than a block goes from the file straight into the
// reader's memory. The file is opened through the platform seam: a path is
// UTF-8 on every system, and only a regular file opens.
class tovikFileStreamBuffer : public std::streambuf {
public:
    explicit tovikFileStreamBuffer(const std::string& path, std::size_t blockBytes = 16 << 10);
    ~tovikFileStreamBuffer() override;

    tovikFileStreamBuffer(const tovikFileStreamBuffer&) = delete;
    tovikFileStreamBuffer& operator=(const tovikFileStreamBuffer&) = delete;

    // False for a path that cannot be opened or is no regular file
    // (problem() says which).
    bool isOpen() const { return m_file != tovikPlatform::kNoFile; }
    const std::string& problem() const { return m_problem; }
    // The size of a regular file when it was opened; 0 for anything else.
    std::uint64_t size() const { return m_size; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* into, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

private:
    std::string m_problem;
    tovikPlatform::FileHandle m_file = tovikPlatform::kNoFile;
    std::uint64_t m_size = 0;
    std::unique_ptr<char[]> m_block;
    std::size_t m_blockBytes;
    // The file offset of the block's first byte.
    std::uint64_t m_blockStart = 0;
};

// An input stream over its own tovikFileStreamBuffer.
class tovikFileStream : public std::istream {
public:
    explicit tovikFileStream(const std::string& path, std::size_t blockBytes = 16 << 10)
        : std::istream(nullptr), m_buffer(path, blockBytes)
    {
        rdbuf(&m_buffer);
        if (!m_buffer.isOpen())
            setstate(std::ios::failbit);
    }
    bool is_open() const { return m_buffer.isOpen(); }
    const std::string& problem() const { return m_buffer.problem(); }
    std::uint64_t size() const { return m_buffer.size(); }

private:
    tovikFileStreamBuffer m_buffer;
};

// Reads a whole regular file into `bytes` (not zero-filled first) with as
// few calls of the system as the file allows; `size` gets its size. False,
// with `problem` set as the import reports it, when the file cannot be
// opened, is empty, is larger than `maxBytes` or cannot be read whole.
bool tovikReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::unique_ptr<char[]>& bytes,
                        std::size_t& size, std::string& problem);

#endif
