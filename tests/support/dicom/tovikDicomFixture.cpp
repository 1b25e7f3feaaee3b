/*
 * Turns the description of one image into a DICOM file on disk. The setters store formatted text
 * under a tag, or raw sample bytes; nothing reaches a file until writeDicomFixture runs. There the
 * standard elements go in first, then the text map, then the pixel bytes, and the omitted tags are
 * removed last, so a later stage wins over an earlier one. A counter shared by all writes in the
 * process gives each file its own instance UID.
 */
#include "tovikDicomFixture.h"

#include <gdcmDataElement.h>
#include <gdcmDataSet.h>
#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmFile.h>
#include <gdcmGlobal.h>
#include <gdcmMediaStorage.h>
#include <gdcmTransferSyntax.h>
#include <gdcmWriter.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace {
const gdcm::Tag pixelDataTag(0x7fe0, 0x0010);

// Matches the modality exactly; an empty or malformed one ends at secondary capture, so a file
// always gets a storage class.
std::string storageClassOf(const std::string& modality)
{
    if (modality == "CT")
        return "1.2.840.10008.5.1.4.1.1.2";
    if (modality == "PT")
        return "1.2.840.10008.5.1.4.1.1.128";
    if (modality == "NM")
        return "1.2.840.10008.5.1.4.1.1.20";
    if (modality == "MR")
        return "1.2.840.10008.5.1.4.1.1.4";
    return "1.2.840.10008.5.1.4.1.1.7"; // secondary capture
}

// Explicit VR files store one concrete VR with each element, while the dictionary may name a pair
// such as US_SS. An entry without a usable VR becomes LO.
gdcm::VR dictionaryVR(const gdcm::Tag& tag)
{
    const gdcm::DictEntry& entry = gdcm::Global::GetInstance().GetDicts().GetDictEntry(tag);
    gdcm::VR vr = entry.GetVR();
    if (vr == gdcm::VR::INVALID || vr == gdcm::VR::UN)
        vr = gdcm::VR::LO;
    if (vr == gdcm::VR::US_SS)
        vr = gdcm::VR::US;
    if (vr == gdcm::VR::OB_OW)
        vr = gdcm::VR::OW;
    return vr;
}

// Replace inserts a missing element and overwrites an existing one, so the last call for a tag
// decides its value. The text overrides rest on this.
void putBytes(gdcm::DataSet& dataSet, const gdcm::Tag& tag, const gdcm::VR& vr, const char* bytes, std::uint32_t length)
{
    gdcm::DataElement element(tag);
    element.SetVR(vr);
    element.SetByteValue(bytes, length);
    dataSet.Replace(element);
}

void putUS(gdcm::DataSet& dataSet, const gdcm::Tag& tag, std::uint16_t value)
{
    // Low byte first whatever the host order, as both transfer syntaxes written here are
    // little-endian: 300 (0x012c) becomes 2c 01.
    const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
    putBytes(dataSet, tag, gdcm::VR::US, bytes, 2);
}

void putText(gdcm::DataSet& dataSet, const gdcm::Tag& tag, const std::string& value)
{
    putBytes(dataSet, tag, dictionaryVR(tag), value.data(), static_cast<std::uint32_t>(value.size()));
}

unsigned instanceCounter = 0;
} // namespace

void tovikDicomFixtureFile::setPosition(double x, double y, double z)
{
    text[gdcm::Tag(0x0020, 0x0032)] = decimalString({x, y, z});
}

void tovikDicomFixtureFile::setOrientation(const double rowDirection[3], const double columnDirection[3])
{
    text[gdcm::Tag(0x0020, 0x0037)] = decimalString({rowDirection[0], rowDirection[1], rowDirection[2],
                                                     columnDirection[0], columnDirection[1], columnDirection[2]});
}

void tovikDicomFixtureFile::setPixelSpacing(double betweenRows, double betweenColumns)
{
    text[gdcm::Tag(0x0028, 0x0030)] = decimalString({betweenRows, betweenColumns});
}

void tovikDicomFixtureFile::setRescale(double slope, double intercept)
{
    text[gdcm::Tag(0x0028, 0x1053)] = decimalString({slope});
    text[gdcm::Tag(0x0028, 0x1052)] = decimalString({intercept});
}

void tovikDicomFixtureFile::setInstanceNumber(int number)
{
    text[gdcm::Tag(0x0020, 0x0013)] = std::to_string(number);
}

// Reads `bitsAllocated`, so set that before calling. The cast to unsigned keeps the two's
// complement bits: -2 gives fe ff in 16 bits. Higher bits are dropped: 70000 (0x11170) is stored
// as 0x1170.
void tovikDicomFixtureFile::setSamples(const std::vector<int>& values)
{
    pixelBytes.clear();
    for (int v : values) {
        const unsigned u = static_cast<unsigned>(v);
        pixelBytes.push_back(static_cast<std::uint8_t>(u & 0xff));
        if (bitsAllocated == 16)
            pixelBytes.push_back(static_cast<std::uint8_t>((u >> 8) & 0xff));
    }
}

std::string decimalString(const std::vector<double>& values)
{
    // The classic locale keeps the decimal point a point whatever the global locale. Ten
    // significant digits fit the 16 characters of a DS value: -1.234567891e-05 takes exactly 16.
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream.precision(10);
    for (std::size_t i = 0; i < values.size(); ++i)
        stream << (i ? "\\" : "") << values[i];
    return stream.str();
}

void writeDicomFixture(const std::string& file, const tovikDicomFixtureFile& d)
{
    gdcm::Writer writer;
    gdcm::DataSet& dataSet = writer.GetFile().GetDataSet();

    const std::string sopClass = d.sopClassUID.empty() ? storageClassOf(d.modality) : d.sopClassUID;
    const std::string sopInstance = "1.2.826.0.1.3680043.9.7777.2." + std::to_string(++instanceCounter);
    putText(dataSet, gdcm::Tag(0x0008, 0x0016), sopClass);
    putText(dataSet, gdcm::Tag(0x0008, 0x0018), sopInstance);
    putText(dataSet, gdcm::Tag(0x0008, 0x0060), d.modality);
    putText(dataSet, gdcm::Tag(0x0020, 0x000d), d.studyUID);
    putText(dataSet, gdcm::Tag(0x0020, 0x000e), d.seriesUID);
    putUS(dataSet, gdcm::Tag(0x0028, 0x0002), d.samplesPerPixel);
    putText(dataSet, gdcm::Tag(0x0028, 0x0004), d.photometric);
    if (d.frames > 0)
        putText(dataSet, gdcm::Tag(0x0028, 0x0008), std::to_string(d.frames));
    putUS(dataSet, gdcm::Tag(0x0028, 0x0010), d.rows);
    putUS(dataSet, gdcm::Tag(0x0028, 0x0011), d.columns);
    putUS(dataSet, gdcm::Tag(0x0028, 0x0100), d.bitsAllocated);
    putUS(dataSet, gdcm::Tag(0x0028, 0x0101), d.bitsStored);
    putUS(dataSet, gdcm::Tag(0x0028, 0x0102), d.highBit);
    putUS(dataSet, gdcm::Tag(0x0028, 0x0103), d.pixelRepresentation);
    // Must follow the standard elements, so that a text entry with the same tag replaces them.
    for (const auto& [tag, value] : d.text)
        putText(dataSet, tag, value);
    putBytes(dataSet, pixelDataTag, d.bitsAllocated == 8 ? gdcm::VR::OB : gdcm::VR::OW,
             reinterpret_cast<const char*>(d.pixelBytes.data()), static_cast<std::uint32_t>(d.pixelBytes.size()));
    // Last change to the data set, so a tag listed here is absent even when `text` also sets it.
    for (const gdcm::Tag& tag : d.omit)
        dataSet.Remove(tag);

    writer.GetFile().GetHeader().SetDataSetTransferSyntax(d.implicitVR ? gdcm::TransferSyntax::ImplicitVRLittleEndian
                                                                       : gdcm::TransferSyntax::ExplicitVRLittleEndian);
    // Lets GDCM complete the file meta information from the data set, which must therefore be
    // final by now.
    writer.SetCheckFileMetaInformation(true);
    writer.SetFileName(file.c_str());
    if (!writer.Write())
        throw std::runtime_error("writeDicomFixture -> can't write " + file);
}

// Deletes whatever an earlier run left, so two tests sharing a name would remove each other's
// files.
std::string makeFixtureFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(TOVIK_TEST_OUTPUT_DIR) / "dicom" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}
