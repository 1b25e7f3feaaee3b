#include "tovikSaveTarget.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tovikSaveTarget {

namespace {

// As many links as the system itself follows in one path (MAXSYMLINKS).
const int kMaxLinks = 40;

// What readlink gives for link, or empty when it cannot be read.
std::string linkText(const std::string& link)
{
    std::vector<char> text(256);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
        if (n < 0)
            return std::string();
        if (std::size_t(n) < text.size())
            return std::string(text.data(), std::size_t(n));
        text.resize(text.size() * 2);
    }
}

// Whether a new file can be made beside file (and renamed over it).
bool folderWritable(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    return ::eaccess(folder.c_str(), W_OK) == 0;
}

} // namespace

std::string resolve(const std::string& path, std::string& reason)
{
    reason.clear();
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat s;
        if (::lstat(target.c_str(), &s) != 0)
            return target; // a new file (or a folder the writer will name)
        if (S_ISLNK(s.st_mode)) {
            if (links == kMaxLinks) {
                reason = "the link " + path + " leads round in a loop or through too many links";
                return std::string();
            }
            const std::string text = linkText(target);
            if (text.empty()) {
                reason = "the link " + target + " cannot be read (" + std::strerror(errno) + ")";
                return std::string();
            }
            const std::size_t slash = target.rfind('/');
            target = text[0] == '/' || slash == std::string::npos ? text : target.substr(0, slash + 1) + text;
            continue;
        }
        if (!S_ISREG(s.st_mode))
            return target;
        const bool writable = (s.st_mode & 0222) != 0 && ::eaccess(target.c_str(), W_OK) == 0;
        if (writable || !folderWritable(target))
            return target; // the writer names the folder that refuses it
        reason = target == path ? path + " is write-protected"
                                : target + " (where the link " + path + " leads) is write-protected";
        return std::string();
    }
}

} // namespace tovikSaveTarget
