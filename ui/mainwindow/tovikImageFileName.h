#ifndef TOVIKIMAGEFILENAME_H
#define TOVIKIMAGEFILENAME_H

// The file a view image is written to. The save dialog's filter offers PNG,
// JPEG and BMP, but a name typed without a suffix comes back without one, and
// the image writer picks its format from the suffix: such a name gets ".png".
// An empty name (dialog cancelled) stays empty.

#include <QString>

QString imageFileNameWithSuffix(const QString& fileName);

#endif
