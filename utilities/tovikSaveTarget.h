#ifndef TOVIKSAVETARGET_H
#define TOVIKSAVETARGET_H

// The one rule the writer of the program (tovikAtomicFile, which the code
// with Qt at hand reaches through tovikSaveWhole) follows before it
// replaces a file:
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
//   - what is not a regular file (a folder, a named pipe, a device, a
//     socket), or a link to one, is refused naming what it is, and never
//     replaced.
//
// Any thread.

#include <string>

namespace tovikSaveTarget {

// The path a save of path must write and rename over: path itself, or the
// end of its links. Empty, with the reason in reason ("<path> is
// write-protected", "<path> is a named pipe (FIFO), not a regular file"),
// when the save must be refused. A file in a folder that cannot be written
// to is left to the writer, which refuses it naming the folder.
std::string resolve(const std::string& path, std::string& reason);

} // namespace tovikSaveTarget

#endif
