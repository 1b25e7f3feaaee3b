#ifndef TOVIKSAVEWHOLE_H
#define TOVIKSAVEWHOLE_H

// Files written whole or not at all by the code that has Qt at hand: the
// views' images and the transfer-function files.
//
// The bytes go to a temporary file beside the target (QSaveFile, unbuffered,
// so that every write the disk refuses is seen at once) and are renamed over
// the target only once all of them are on disk. A failure anywhere leaves an
// earlier file of that name byte for byte as it was and no temporary file
// behind.
//
// The target follows the rule of every writer (tovikSaveTarget): a symbolic
// link is written through to its file, which is replaced in its own folder,
// and a write-protected file is refused ("<path> is write-protected").
//
// Each function returns an empty string on success; otherwise a sentence
// fragment naming what failed and why, for a message such as "The image was
// not saved: <reason>". The reason names the folder where the folder is the
// cause ("the folder /a/b cannot be written to"), and the system's own text
// for a failed write ("No space left on device").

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
