#include "tovikReadDicomImageSafely.h"

#include "tovikDicomElement.h"
#include "tovikDicomFileCheck.h"

#include <gdcmImageReader.h>
#include <gdcmMediaStorage.h>

#include <cstdint>
#include <cstdlib>

namespace {
// Element values on which GDCM 3.0's image reader asserts:
// - a Frame Increment Pointer (RT Dose grids) without Number of Frames, or
//   with fewer Grid Frame Offset Vector values than frames: its image helper
//   reads both unchecked;
// - a Planar Configuration other than 0 or 1;
// - a SOP class (meta group or data set) that GDCM does not know;
// - Samples per Pixel other than 1, 3 or 4 (its pixel format asserts);
// - see below for a Pixel Data value cut short.
bool headerIsSafe(const tovikDicomFileCheck& check)
{
    if (check.present.count(0x00280009u)) {
        if (!check.withValue.count(0x00280008u))
            return false;
        // It then reads one Grid Frame Offset Vector value per frame, unchecked.
        const auto framesText = check.shortValues.find(0x00280008u);
        const std::uint64_t frames
            = framesText == check.shortValues.end() ? 0 : std::strtoull(framesText->second.c_str(), nullptr, 10);
        if (check.present.count(0x3004000cu) && check.gridFrameOffsets < frames)
            return false;
    }
    // A Pixel Data value cut short by the end of the file is read (and then
    // refused as incomplete) only when its declared length is that of the
    // image the header describes: GDCM allocates the declared length, and a
    // damaged length would make it allocate gigabytes for a small file.
    if (check.truncatedPixelDataLength > 0) {
        std::uint16_t rows = 0, columns = 0, bitsAllocated = 0, samplesPerPixel = 1;
        if (!check.unsignedShort(0x00280010u, rows) || !check.unsignedShort(0x00280011u, columns)
            || !check.unsignedShort(0x00280100u, bitsAllocated))
            return false;
        if (check.present.count(0x00280002u) && !check.unsignedShort(0x00280002u, samplesPerPixel))
            return false;
        std::uint64_t frames = 1;
        const auto framesText = check.shortValues.find(0x00280008u);
        if (framesText != check.shortValues.end())
            frames = std::strtoull(framesText->second.c_str(), nullptr, 10);
        const std::uint64_t bits = std::uint64_t(rows) * columns * samplesPerPixel * frames * bitsAllocated;
        const std::uint64_t imageBytes = (bits + 7) / 8;
        if (imageBytes >= (std::uint64_t(1) << 31) || check.truncatedPixelDataLength > imageBytes + 1)
            return false;
    }
    for (const std::uint32_t tag : {0x00020002u, 0x00080016u}) {
        const auto found = check.shortValues.find(tag);
        if (found == check.shortValues.end())
            continue;
        const std::string uid = tovikDicomElement::stripPadding(found->second);
        if (!uid.empty() && gdcm::MediaStorage::GetMSType(uid.c_str()) == gdcm::MediaStorage::MS_END)
            return false;
    }
    std::uint16_t samplesPerPixel = 1;
    if (check.present.count(0x00280002u)
        && (!check.unsignedShort(0x00280002u, samplesPerPixel)
            || (samplesPerPixel != 1 && samplesPerPixel != 3 && samplesPerPixel != 4)))
        return false;
    std::uint16_t planarConfiguration = 0;
    if (check.withValue.count(0x00280006u)
        && (!check.unsignedShort(0x00280006u, planarConfiguration) || planarConfiguration > 1))
        return false;
    return true;
}
} // namespace

bool tovikReadDicomImageSafely(const std::string& path, gdcm::ImageReader& reader, bool& pixelDataComplete)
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
