#ifndef TOVIKBYTESREAD_H
#define TOVIKBYTESREAD_H

// Bytes this process has read through system calls so far (the "rchar" of
// /proc/self/io, files and pipes alike); -1 where the system does not count
// them. A measure of how far a read went that does not depend on how busy
// the machine is.

#include <fstream>
#include <string>

inline long long tovikBytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

#endif
