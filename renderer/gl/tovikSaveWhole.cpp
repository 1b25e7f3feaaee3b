#include "tovikSaveWhole.h"

#include "tovikAtomicFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace tovikSaveWhole {

QString saveBytes(const QString& path, const QByteArray& bytes)
{
    tovikAtomicFile file(path.toStdString());
    file.stream().write(bytes.constData(), bytes.size());
    if (!file.commit())
        return QString::fromStdString(file.errorString());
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
    // Qt's image writer encodes into memory; the bytes then take the way of
    // every other file, so its temporary file is named and cleaned as theirs.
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
