/*
 * Registers the font from the resource's own bytes when they are readable in place, otherwise by
 * name.
 */
#include "tovikInterfaceFont.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

int tovikAddInterfaceFont()
{
    const char* const name = ":/Fonts/Ubuntu-R.ttf";
    const QResource font(name);
    // fromRawData() does not copy, so these bytes must outlive the font's use.
    if (font.isValid() && font.compressionAlgorithm() == QResource::NoCompression && font.data() != nullptr)
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()), int(font.size())));
    return QFontDatabase::addApplicationFont(name);
}
