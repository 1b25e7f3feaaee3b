#include "readDicomImageSafely.h"

#include "tovikDicomFileCheck.h"

#include <gdcmImageReader.h>

namespace
{
// Header combinations on which GDCM 3.0's image reader asserts. The image
// helper reads Number of Frames whenever a Frame Increment Pointer is present
// (RT Dose grids) and asserts when it is missing.
bool headerIsSafe(const tovikDicomFileCheck& check)
{
    if (check.present.count(0x00280009u) && !check.withValue.count(0x00280008u))
        return false;
    return true;
}
} // namespace

bool readDicomImageSafely(const std::string& path, gdcm::ImageReader& reader, bool& pixelDataComplete)
{
    pixelDataComplete = false;
    const tovikDicomFileCheck check = checkDicomFile(path);
    if (!check.wellFormed || !headerIsSafe(check))
        return false;
    reader.SetFileName(path.c_str());
    if (!reader.Read())
        return false;
    pixelDataComplete = check.pixelDataComplete;
    return true;
}
