// What is the same on every platform.
#include "tovikPlatform.h"

namespace tovikPlatform {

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

} // namespace tovikPlatform
