#include "readDicomImageSafely.h"

#include "tovikDicomFileCheck.h"

#include <gdcmImageReader.h>

namespace
{
// Element values on which GDCM 3.0's image reader asserts:
// - a Frame Increment Pointer (RT Dose grids) without Number of Frames: its
//   image helper reads the frame count unchecked;
// - a Planar Configuration other than 0 or 1.
bool headerIsSafe(const tovikDicomFileCheck& check)
{
    if (check.present.count(0x00280009u) && !check.withValue.count(0x00280008u))
        return false;
    std::uint16_t planarConfiguration = 0;
    if (check.withValue.count(0x00280006u)
        && (!check.unsignedShort(0x00280006u, planarConfiguration) || planarConfiguration > 1))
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
