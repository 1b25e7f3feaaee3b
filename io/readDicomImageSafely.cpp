#include "readDicomImageSafely.h"

#include "tovikDicomElement.h"

#include <gdcmByteValue.h>
#include <gdcmImageReader.h>
#include <gdcmReader.h>
#include <gdcmSystem.h>

#include <cstdint>
#include <fstream>
#include <set>

namespace
{
const gdcm::Tag pixelDataTag(0x7fe0, 0x0010);

// Header combinations on which GDCM 3.0's image reader asserts. The image
// helper reads Number of Frames whenever a Frame Increment Pointer is present
// (RT Dose grids) and asserts when it is missing.
bool headerIsSafe(const gdcm::DataSet& header)
{
    using tovikDicomElement::hasValue;
    if (header.FindDataElement(gdcm::Tag(0x0028, 0x0009)) && !hasValue(header, gdcm::Tag(0x0028, 0x0008)))
        return false;
    return true;
}
} // namespace

bool readDicomImageSafely(const std::string& path, gdcm::ImageReader& reader, bool& pixelDataComplete)
{
    pixelDataComplete = false;
    std::uint64_t pixelValueOffset = 0;
    {
        std::ifstream stream(path, std::ios::binary);
        if (!stream)
            return false;
        gdcm::Reader headerReader;
        headerReader.SetStream(stream);
        // Stops in front of the Pixel Data value: the stream then stands at
        // the first byte of that value.
        if (!headerReader.ReadUpToTag(pixelDataTag, std::set<gdcm::Tag>{pixelDataTag}))
            return false;
        if (!headerIsSafe(headerReader.GetFile().GetDataSet()))
            return false;
        const std::streamoff position = stream.tellg();
        if (position > 0)
            pixelValueOffset = static_cast<std::uint64_t>(position);
    }

    reader.SetFileName(path.c_str());
    if (!reader.Read())
        return false;

    const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
    if (!dataSet.FindDataElement(pixelDataTag)) {
        pixelDataComplete = true;
        return true;
    }
    const gdcm::ByteValue* value = dataSet.GetDataElement(pixelDataTag).GetByteValue();
    if (!value) {
        // Encapsulated data: its decoder reports damage itself.
        pixelDataComplete = true;
        return true;
    }
    const std::uint64_t fileSize = gdcm::System::FileSize(path.c_str());
    pixelDataComplete = pixelValueOffset > 0 && pixelValueOffset + value->GetLength() <= fileSize;
    return true;
}
