#ifndef TOVIKSAVEWHOLE_H
#define TOVIKSAVEWHOLE_H

// Files written whole or not at all by the code that has Qt at hand: the
// views' images and the transfer-function files.
//
// A thin front of tovikAtomicFile, the one writer of every file of the
// program: the bytes go to its temporary file beside the target and are
// renamed over the target only once all of them are on disk; a failure
// anywhere leaves an earlier file of that name byte for byte as it was and
// no temporary file behind, and the temporary file of a save killed on the
// way is removed by the next save of that file. The target follows the rule
// of every writer (tovikSaveTarget): a symbolic link is written through to
// its file, and a write-protected file is refused.
//
// Each function returns an empty string on success; otherwise a sentence
// fragment naming what failed and why, for a message such as "The image was
// not saved: <reason>": the writer's own ("cannot save <path>: the folder
// <folder> cannot be written to (Permission denied)", "cannot write <path>:
// No space left on device", "cannot save <path>: <path> is write-protected").

#include <QByteArray>
#include <QString>

class QImage;

namespace tovikSaveWhole {

// The bytes as the file's whole content.
QString saveBytes(const QString& path, const QByteArray& bytes);

// The image in the format the path's suffix names (png, jpg, bmp, ...;
// case-insensitive), encoded in memory first, so that a writer that fails
// (an unknown format, a null image) touches no file at all.
QString saveImage(const QImage& image, const QString& path);

// For callers that answer with a flag: true when failure is empty; else
// false, with failure copied to *reason when reason is given.
bool report(const QString& failure, QString* reason);

} // namespace tovikSaveWhole

#endif
