/*
 * Appends ".png" only when QFileInfo finds no suffix: "scan.01" stays unchanged.
 */
#include "tovikImageFileName.h"

#include <QFileInfo>

QString imageFileNameWithSuffix(const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + ".png";
}
