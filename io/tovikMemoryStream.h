#ifndef TOVIKMEMORYSTREAM_H
#define TOVIKMEMORYSTREAM_H

#include <cstddef>
#include <istream>
#include <streambuf>

// A read-only stream over bytes in memory that the caller keeps alive, with
// seeking: a file read once can be checked and parsed from the same bytes.
class tovikMemoryStreamBuffer : public std::streambuf {
public:
    tovikMemoryStreamBuffer(const char* data, std::size_t size)
    {
        char* begin = const_cast<char*>(data);
        setg(begin, begin, begin + size);
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
        const off_type base = direction == std::ios_base::beg ? 0
            : direction == std::ios_base::cur                 ? gptr() - eback()
                                                              : egptr() - eback();
        const off_type target = base + offset;
        if (target < 0 || target > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override
    {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }
};

#endif
