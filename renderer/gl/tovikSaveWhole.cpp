#include "tovikSaveWhole.h"

#include "tovikPlatform.h"
#include "tovikSaveTarget.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace tovikSaveWhole {

namespace {

// Why the temporary file beside path could not be made: the folder is
// missing or closed to writing more often than the file itself is at fault.
QString openFailure(const QString& path, const QSaveFile& file)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return QString("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isDir())
        return QString("%1 is not a folder").arg(QDir::toNativeSeparators(folder.filePath()));
    if (target.isDir())
        return QString("%1 is a folder").arg(QDir::toNativeSeparators(path));
    // The effective user decides (QFileInfo asks for the real one).
    if (!tovikPlatform::folderWritable(QFile::encodeName(folder.filePath()).toStdString()))
        return QString("the folder %1 cannot be written to").arg(QDir::toNativeSeparators(folder.filePath()));
    return QString("cannot create a file beside %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
}

} // namespace

QString saveBytes(const QString& requested, const QByteArray& bytes)
{
    // A link is written through to its file; a protected file is refused.
    std::string refusal;
    const std::string target = tovikSaveTarget::resolve(QFile::encodeName(requested).toStdString(), refusal);
    if (target.empty())
        return QString::fromStdString(refusal);
    const QString path = QFile::decodeName(QByteArray::fromStdString(target));
    QSaveFile file(path);
    // Unbuffered: QSaveFile forgets a write error that only its buffer's
    // flush in commit() meets, and would rename a cut file over the target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return openFailure(path, file);
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return QString("cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
        }
        written += n;
    }
    if (!file.commit())
        return QString("cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return QString();
}

QString saveImage(const QImage& image, const QString& path)
{
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        return QString("\"%1\" is not an image format this program writes (png, jpg or bmp)")
            .arg(QFileInfo(path).suffix());
    if (image.isNull())
        return QString("the view has no image to save");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return QString("cannot encode the image as %1: %2").arg(QString(format), writer.errorString());
    buffer.close();
    return saveBytes(path, bytes);
}

bool report(const QString& failure, QString* reason)
{
    if (reason)
        *reason = failure;
    return failure.isEmpty();
}

} // namespace tovikSaveWhole
