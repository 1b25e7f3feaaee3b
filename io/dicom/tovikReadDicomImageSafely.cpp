#include "tovikReadDicomImageSafely.h"

#include "tovikDicomElement.h"
#include "tovikDicomFileCheck.h"
#include "tovikFileStreamBuffer.h"
#include "tovikMemoryStream.h"

#include <gdcmImageReader.h>
#include <gdcmMediaStorage.h>
#include <gdcmPhotometricInterpretation.h>
#include <gdcmTransferSyntax.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
// Files larger than the largest volume the import takes (2^31 bytes of
// samples) and a margin for the other elements are not read.
const std::uint64_t maxFileBytes = (std::uint64_t(1) << 31) + (std::uint64_t(64) << 20);

std::string textValue(const tovikDicomFileCheck& check, std::uint32_t tag)
{
    const auto found = check.shortValues.find(tag);
    return found == check.shortValues.end() ? std::string() : tovikDicomElement::stripPadding(found->second);
}

// A value as stored, for an error text: in quotes (so that padding shows),
// bytes that are not printable as \xNN, cut after 40 characters.
std::string quoted(const std::string& value, std::uint64_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "\"";
    for (std::size_t i = 0; i < value.size() && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 0xf];
        }
    }
    text += length > 40 ? "\"... (" + std::to_string(length) + " bytes)" : "\"";
    return text;
}

// Recognition Code (0008,0010), as GDCM's image reader takes it: the value
// as stored, padding included, whenever it holds a byte. A file with
// neither meta group nor SOP Class UID is read as ACR-NEMA, which asserts
// on every code but the two versions' own (and a known maker's); any other
// file asserts on a code that does not begin like an ACR-NEMA one. Empty
// when the code is read.
std::string unreadRecognitionCode(const tovikDicomFileCheck& check)
{
    const auto length = check.valueLengths.find(0x00080010u);
    if (length == check.valueLengths.end() || length->second == 0)
        return std::string();
    const std::string& code = check.recognitionCodeStart;
    if (!check.metaGroup && textValue(check, 0x00080016u).empty()) {
        for (const char* known : {"ACR-NEMA 1.0", "ACR-NEMA 2.0", "ACRNEMA_LIBIDO_1.0", "ACRNEMA_LIBIDO_1.1"})
            if (code == known)
                return std::string();
        return "an ACR-NEMA file whose Recognition Code is neither \"ACR-NEMA 1.0\" nor \"ACR-NEMA 2.0\" but "
            + quoted(code, length->second);
    }
    for (const char* prefix : {"ACR-NEMA", "ACRNEMA", "MIPS 2.0"})
        if (code.rfind(prefix, 0) == 0)
            return std::string();
    return "a Recognition Code of another kind (" + quoted(code, length->second) + ")";
}

// Bits Allocated, Bits Stored and High Bit, checked from the elements
// before GDCM's pixel format holds them: its accessors assert that Bits
// Stored is at most Bits Allocated and High Bit below Bits Stored, and its
// ACR-NEMA reading (a data set without SOP class) leaves a missing Bits
// Allocated at 0 under its default of 8 stored bits. Its setters drop a
// Bits Stored or High Bit they cannot hold and keep their own, so the
// samples would be read with bits the file does not declare: the import
// reads the low Bits Stored bits of each word, which the file's High Bit
// must end. Bits Allocated (the element must be there) that the pixel
// format and codecs handle and the import converts: the codecs have no
// 32-bit path. Empty when the three fit; `bitsAllocated` is the value read.
std::string unsafePixelFormat(const tovikDicomFileCheck& check, std::uint16_t& bitsAllocated)
{
    if (!check.present.count(0x00280100u))
        return "no Bits Allocated, which every image needs";
    if (!check.unsignedShort(0x00280100u, bitsAllocated))
        return "a damaged Bits Allocated";
    if (bitsAllocated != 8 && bitsAllocated != 16 && (check.encapsulated || bitsAllocated != 32))
        return "Bits Allocated " + std::to_string(bitsAllocated)
            + (check.encapsulated ? " in compressed Pixel Data" : "");
    // An element without a value is read as missing, as GDCM reads it: all
    // the bits allocated stored, the high bit their last.
    std::uint16_t bitsStored = bitsAllocated;
    if (check.withValue.count(0x00280101u)) {
        if (!check.unsignedShort(0x00280101u, bitsStored))
            return "a damaged Bits Stored";
        if (bitsStored == 0 || bitsStored > bitsAllocated)
            return "Bits Stored " + std::to_string(bitsStored) + " in " + std::to_string(bitsAllocated)
                + " allocated bits";
    }
    std::uint16_t highBit = static_cast<std::uint16_t>(bitsStored - 1);
    if (check.withValue.count(0x00280102u)) {
        if (!check.unsignedShort(0x00280102u, highBit))
            return "a damaged High Bit";
        if (highBit >= bitsAllocated)
            return "High Bit " + std::to_string(highBit) + " in " + std::to_string(bitsAllocated) + " allocated bits";
        if (highBit != bitsStored - 1)
            return "High Bit " + std::to_string(highBit) + " with Bits Stored " + std::to_string(bitsStored)
                + " (only samples stored from bit 0, High Bit " + std::to_string(bitsStored - 1) + ", are read)";
    }
    return std::string();
}

// Element values on which GDCM 3.0's image reader asserts or reads beyond
// what the file holds; empty when none.
std::string unsafeHeader(const tovikDicomFileCheck& check)
{
    // A Frame Increment Pointer (RT Dose grids) without Number of Frames, or
    // with fewer Grid Frame Offset Vector values than frames: its image
    // helper reads both unchecked.
    if (check.present.count(0x00280009u)) {
        if (!check.withValue.count(0x00280008u))
            return "a Frame Increment Pointer without Number of Frames";
        if (check.present.count(0x3004000cu) && check.gridFrameOffsets < check.frames())
            return "fewer Grid Frame Offset Vector values than frames";
    }
    // An RT Dose grid's frames without Number of Frames: its spacing helper
    // reads the count unchecked.
    const char* const rtDose = "1.2.840.10008.5.1.4.1.1.481.2";
    if ((textValue(check, 0x00020002u) == rtDose || textValue(check, 0x00080016u) == rtDose)
        && check.present.count(0x3004000cu) && !check.withValue.count(0x00280008u))
        return "an RT Dose grid without Number of Frames";
    // A SOP class (meta group or data set) that GDCM does not know, or knows
    // as no image: its image reader asserts on the latter.
    for (const std::uint32_t tag : {0x00020002u, 0x00080016u}) {
        const std::string uid = textValue(check, tag);
        if (uid.empty())
            continue;
        const gdcm::MediaStorage::MSType type = gdcm::MediaStorage::GetMSType(uid.c_str());
        if (type == gdcm::MediaStorage::MS_END)
            return "a SOP class that is not known (" + uid + ")";
        if (!gdcm::MediaStorage::IsImage(type))
            return "not an image (SOP class " + uid + ")";
    }
    // A transfer syntax that GDCM does not know: its image reader asserts.
    if (gdcm::TransferSyntax::GetTSType(check.transferSyntax.c_str()) == gdcm::TransferSyntax::TS_END)
        return "a transfer syntax that is not known (" + check.transferSyntax + ")";
    // Samples per Pixel other than 1, 3 or 4 (its pixel format asserts), a
    // Planar Configuration other than 0 or 1.
    std::uint16_t samplesPerPixel = 1;
    if (check.present.count(0x00280002u)) {
        if (!check.unsignedShort(0x00280002u, samplesPerPixel))
            return "a damaged Samples per Pixel";
        if (samplesPerPixel != 1 && samplesPerPixel != 3 && samplesPerPixel != 4)
            return "Samples per Pixel " + std::to_string(samplesPerPixel);
    }
    std::uint16_t bitsAllocated = 0;
    const std::string format = unsafePixelFormat(check, bitsAllocated);
    if (!format.empty())
        return format;
    // Its MR path reads a Rescale Intercept as needing a Rescale Slope.
    const bool magneticResonance = textValue(check, 0x00080060u) == "MR"
        || textValue(check, 0x00080016u).rfind("1.2.840.10008.5.1.4.1.1.4", 0) == 0
        || textValue(check, 0x00020002u).rfind("1.2.840.10008.5.1.4.1.1.4", 0) == 0;
    if (magneticResonance && check.withValue.count(0x00281052u) && !check.withValue.count(0x00281053u))
        return "a Rescale Intercept without Rescale Slope";
    const std::string recognition = unreadRecognitionCode(check);
    if (!recognition.empty())
        return recognition;
    // A palette image needs its three lookup tables, each as long as its
    // descriptor says, all of one entry size. GDCM reads the value up to its
    // first zero byte and takes any prefix of the name as the name, so it is
    // matched the way GDCM matches it.
    if (gdcm::PhotometricInterpretation::GetPIType(textValue(check, 0x00280004u).c_str())
        == gdcm::PhotometricInterpretation::PALETTE_COLOR) {
        unsigned bits = 0;
        for (std::uint32_t i = 0; i < 3; ++i) {
            const auto descriptor = check.shortValues.find(0x00281101u + i);
            const auto data = check.valueLengths.find(0x00281201u + i);
            if (descriptor == check.shortValues.end() || descriptor->second.size() != 6
                || data == check.valueLengths.end())
                return "a palette colour image without its lookup tables";
            const std::string& d = descriptor->second;
            auto word = [&check, &d](std::size_t at) {
                const unsigned b0 = static_cast<unsigned char>(d[at]);
                const unsigned b1 = static_cast<unsigned char>(d[at + 1]);
                return check.bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
            };
            const std::uint64_t entries = word(0) == 0 ? 65536 : word(0);
            const unsigned entryBits = word(4);
            if ((entryBits != 8 && entryBits != 16) || (i > 0 && entryBits != bits))
                return "a palette colour image with damaged lookup table descriptors";
            bits = entryBits;
            // GDCM takes 8-bit entries one a byte, 16-bit entries one a word.
            if (data->second != entries * (entryBits / 8))
                return "a palette colour image with damaged lookup tables";
            // What GDCM's lookup table holds: tables that start at the first
            // pixel value, of 16-bit entries for 16-bit pixels (of any
            // length but 256), of at most 256 entries for 8-bit pixels.
            const bool fits = bitsAllocated == 16 ? entryBits == 16 && entries != 256
                : bitsAllocated == 8              ? entries <= 256
                                                  : false;
            if (word(2) != 0 || !fits)
                return "a palette colour image with lookup tables of a form that is not read ("
                    + std::to_string(entries) + " entries of " + std::to_string(entryBits) + " bits from "
                    + std::to_string(word(2)) + " for " + std::to_string(bitsAllocated) + "-bit pixels)";
        }
    }
    // Image Orientation: two unit vectors at right angles, or the geometry
    // built on it would be meaningless.
    if (check.withValue.count(0x00200037u)) {
        const auto found = check.shortValues.find(0x00200037u);
        std::vector<double> values;
        if (found != check.shortValues.end()) {
            std::size_t start = 0;
            const std::string& text = found->second;
            while (start <= text.size() && values.size() < 7) {
                const std::size_t end = std::min(text.find('\\', start), text.size());
                values.push_back(tovikDicomElement::parseDecimal(text.substr(start, end - start)));
                start = end + 1;
            }
        }
        bool usable = values.size() == 6;
        if (usable) {
            const double rowLength = values[0] * values[0] + values[1] * values[1] + values[2] * values[2];
            const double columnLength = values[3] * values[3] + values[4] * values[4] + values[5] * values[5];
            const double dot = values[0] * values[3] + values[1] * values[4] + values[2] * values[5];
            usable = std::fabs(rowLength - 1.0) < 0.02 && std::fabs(columnLength - 1.0) < 0.02 && std::fabs(dot) < 0.02;
        }
        if (!usable)
            return "a damaged Image Orientation (Patient)";
    }
    std::uint16_t planarConfiguration = 0;
    if (check.withValue.count(0x00280006u)
        && (!check.unsignedShort(0x00280006u, planarConfiguration) || planarConfiguration > 1))
        return "Planar Configuration " + std::to_string(planarConfiguration);
    return std::string();
}
} // namespace

bool tovikReadDicomImageSafely(const std::string& path, gdcm::ImageReader& reader, bool& pixelDataComplete,
                               std::string& problem)
{
    pixelDataComplete = false;
    problem.clear();
    // Not zero-filled: every byte is read into it.
    std::unique_ptr<char[]> bytes;
    std::size_t byteCount = 0;
    if (!tovikReadWholeFile(path, maxFileBytes, bytes, byteCount, problem))
        return false;
    const tovikDicomFileCheck check = checkDicomBuffer(bytes.get(), byteCount);
    if (!check.wellFormed) {
        problem = check.problem;
        return false;
    }
    problem = unsafeHeader(check);
    if (!problem.empty())
        return false;
    tovikMemoryStreamBuffer buffer(bytes.get(), byteCount);
    std::istream stream(&buffer);
    reader.SetStream(stream);
    if (!reader.Read()) {
        problem = "the DICOM library cannot read it";
        return false;
    }
    pixelDataComplete = check.pixelDataComplete;
    return true;
}

bool tovikReadDicomImageSafely(const std::string& path, gdcm::ImageReader& reader, bool& pixelDataComplete)
{
    std::string problem;
    return tovikReadDicomImageSafely(path, reader, pixelDataComplete, problem);
}
