// Small files made byte by byte whose element lengths the file cannot hold,
// in either byte order, or that the DICOM library would read as other
// lengths: the structure check refuses each before the library reads the
// file (which sizes its buffers from the lengths before reading them).
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {
std::string number(std::uint32_t value, int bytes, bool big)
{
    std::string out(std::size_t(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        out[std::size_t(big ? bytes - 1 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

std::string tag(std::uint16_t group, std::uint16_t element, bool big)
{
    return number(group, 2, big) + number(element, 2, big);
}

// An explicit VR element: a 16-bit length, or a 32-bit one for OB, UN, SQ.
std::string element(std::uint16_t group, std::uint16_t element, const std::string& vr, std::uint32_t length,
                    const std::string& value, bool big = false)
{
    const bool longForm = vr == "OB" || vr == "UN" || vr == "SQ";
    return tag(group, element, big) + vr
        + (longForm ? std::string(2, '\0') + number(length, 4, big) : number(length, 2, big)) + value;
}

std::string implicitElement(std::uint16_t group, std::uint16_t element, std::uint32_t length, const std::string& value)
{
    return tag(group, element, false) + number(length, 4, false) + value;
}

// Preamble, "DICM" and a meta group naming `syntax`.
std::string metaGroup(std::string syntax)
{
    if (syntax.size() % 2)
        syntax += '\0';
    const std::string body = element(0x0002, 0x0001, "OB", 2, std::string("\0\1", 2))
        + element(0x0002, 0x0010, "UI", std::uint32_t(syntax.size()), syntax);
    return std::string(128, '\0') + "DICM"
        + element(0x0002, 0x0000, "UL", 4, number(std::uint32_t(body.size()), 4, false)) + body;
}

// Modality and Series Instance UID, the start of every case.
std::string opening(bool big)
{
    return element(0x0008, 0x0060, "CS", 2, "MR", big) + element(0x0020, 0x000e, "UI", 4, std::string("1.2\0", 4), big);
}
} // namespace

TEST(DicomLengthBound, LengthsTheFileCannotHoldAreRefusedBeforeTheLibraryReadsThem)
{
    const std::uint32_t huge = 0x42000000u; // 0x42 read in the other byte order
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"little-endian length", opening(false) + element(0x0009, 0x1001, "OB", huge, "BBBB"),
         "an element longer than what holds it"},
        {"big-endian length", opening(true) + element(0x0009, 0x1001, "OB", huge, "BBBB", true),
         "an element longer than what holds it"},
        {"pixel data", opening(false) + element(0x7fe0, 0x0010, "OB", huge, "BBBB"),
         "Pixel Data declares 1107296256 bytes and the file holds 4"},
        {"implicit length",
         metaGroup("1.2.840.10008.1.2") + implicitElement(0x0008, 0x0060, 2, "MR")
             + implicitElement(0x0009, 0x1001, huge, "BBBB"),
         "an element longer than what holds it"},
        // An item tag in the other byte order: the library then reads the
        // item's length (0x42 here) and its elements in that order.
        {"item in the other byte order",
         opening(false) + element(0x0009, 0x1001, "SQ", 0xffffffffu, "") + tag(0xfffe, 0xe000, true)
             + number(0x42, 4, false) + element(0x0009, 0x1002, "OB", 0x42, std::string(0x42, 'B'))
             + tag(0xfffe, 0xe0dd, false) + number(0, 4, false),
         "a sequence holding something else than items"},
        // 13 bytes in implicit VR are read by the library as 10, and the last
        // three bytes of the value with the next element's first five as an
        // element (0009,0002) of 0x10000042 bytes.
        {"implicit length of 13 bytes",
         metaGroup("1.2.840.10008.1.2")
             + implicitElement(0x0008, 0x0060, 13, std::string("MR\0\0\0\0\0\0\0\0\x09\x00\x02", 13))
             + std::string("\x00\x42\x00\x00\x10", 5) + std::string("\x04\x00\x00\x00", 4) + "ABCD",
         "(0008,0060) of 13 bytes in implicit VR, a length the DICOM library reads as another"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        for (char& ch : name)
            if (ch == ' ' || ch == '-')
                ch = '_';
        const std::string path = makeFixtureFolder("length_bound_" + name) + "/file.dcm";
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string error = importError(path);
        EXPECT_NE(error.find("Failed to read: " + path + " ("), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
