#include "tovikSaveTarget.h"

#include "tovikPlatform.h"

#include <cstring>

namespace tovikSaveTarget {

namespace {

// As many links as the system itself follows in one path (MAXSYMLINKS).
const int kMaxLinks = 40;

std::string folderOf(const std::string& file)
{
    const std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

bool isAbsolute(const std::string& path)
{
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
}

} // namespace

std::string resolve(const std::string& path, std::string& reason)
{
    reason.clear();
    std::string target = path;
    // The target as the sentence names it: the path, or where its link leads.
    auto named = [&]() { return target == path ? path : target + " (where the link " + path + " leads)"; };
    for (int links = 0;; ++links) {
        tovikPlatform::FileStatus s;
        int error = 0;
        if (!tovikPlatform::fileStatus(target, false, s, error))
            return target; // the writer meets the same failure and names it
        if (s.kind == tovikPlatform::FileKind::Missing)
            return target; // a new file
        if (s.kind == tovikPlatform::FileKind::Link) {
            if (links == kMaxLinks) {
                reason = "the link " + path + " leads round in a loop or through too many links";
                return std::string();
            }
            const std::string text = tovikPlatform::readLink(target, error);
            if (text.empty()) {
                reason = "the link " + target + " cannot be read (" + std::strerror(error) + ")";
                return std::string();
            }
            const std::size_t slash = target.find_last_of("/\\");
            target = isAbsolute(text) || slash == std::string::npos ? text : target.substr(0, slash + 1) + text;
            continue;
        }
        // Only a regular file is ever replaced: a pipe, a device or a
        // folder keeps what it is.
        if (s.kind != tovikPlatform::FileKind::Regular) {
            reason = named() + " is " + tovikPlatform::describe(s.kind) + ", not a regular file";
            return std::string();
        }
        if (s.writable || !tovikPlatform::folderWritable(folderOf(target)))
            return target; // the writer names the folder that refuses it
        reason = named() + " is write-protected";
        return std::string();
    }
}

} // namespace tovikSaveTarget
