#ifndef TOVIKSAVETARGET_H
#define TOVIKSAVETARGET_H

// The one rule every writer of the program follows before it replaces a
// file (tovikAtomicFile for the headless libraries, tovikSaveWhole for the
// code with Qt at hand):
//
//   - a symbolic link is written through: the save goes to the file the
//     link leads to (followed link by link, a relative link from its own
//     folder), which is replaced atomically in its own folder; the link
//     stays a link. A link to a file that does not exist yet creates it.
//   - a write-protected file is refused with the reason, never replaced: one
//     the effective user may not write, or one without any write permission
//     bit (root may write anything, so for root the bits are what mark a
//     file as protected).
//   - a link that leads round in a loop, or through more than 40 links, is
//     refused.
//
// std and POSIX only; any thread.

#include <string>

namespace tovikSaveTarget {

// The path a save of path must write and rename over: path itself, or the
// end of its links. Empty, with the reason in reason ("the file <path> is
// write-protected"), when the save must be refused. What is not a regular
// file (a folder, a device), and a file in a folder that cannot be written
// to, are left to the writer, which refuses them naming the cause.
std::string resolve(const std::string& path, std::string& reason);

} // namespace tovikSaveTarget

#endif
