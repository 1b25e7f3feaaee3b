#ifndef TOVIKDICOMFIXTURE_H
#define TOVIKDICOMFIXTURE_H

#include <gdcmTag.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Writes small DICOM Part 10 files for the import tests with gdcm::Writer:
// one image per file, every element under the test's control (missing,
// empty, short, odd-length or malformed values).
struct tovikDicomFixtureFile {
    std::string modality = "MR"; // (0008,0060); empty string writes an empty element
    std::string sopClassUID; // (0008,0016); empty: the storage class of `modality`
    std::string seriesUID = "1.2.826.0.1.3680043.9.7777.1.1";
    std::string studyUID = "1.2.826.0.1.3680043.9.7777.1";
    std::uint16_t columns = 4;
    std::uint16_t rows = 3;
    int frames = 0; // (0028,0008); 0 writes no element
    std::uint16_t bitsAllocated = 16;
    std::uint16_t bitsStored = 16;
    std::uint16_t highBit = 15;
    std::uint16_t pixelRepresentation = 0;
    std::uint16_t samplesPerPixel = 1;
    std::string photometric = "MONOCHROME2";
    bool implicitVR = false; // Implicit VR Little Endian instead of Explicit
    std::vector<std::uint8_t> pixelBytes; // the raw Pixel Data value, written as it stands

    // Text elements (any text VR, taken from the dictionary): tag -> value,
    // written as given; an empty value writes the element without a value.
    // They override the elements above of the same tag.
    std::map<gdcm::Tag, std::string> text;
    // Elements to leave out entirely (those above included).
    std::set<gdcm::Tag> omit;

    // Geometry helpers writing the text elements.
    void setPosition(double x, double y, double z);
    void setOrientation(const double rowDirection[3], const double columnDirection[3]);
    void setPixelSpacing(double betweenRows, double betweenColumns);
    void setRescale(double slope, double intercept);
    void setInstanceNumber(int number);
    // Pixel Data from values: 16-bit little-endian words (two's complement
    // for negative values) or bytes, after `bitsAllocated`.
    void setSamples(const std::vector<int>& values);
};

// Writes `file`; throws std::runtime_error when GDCM cannot write it.
void writeDicomFixture(const std::string& file, const tovikDicomFixtureFile& description);

// A fresh empty folder for a test's files under the build's test output,
// removed first when it exists.
std::string makeFixtureFolder(const std::string& name);

// "a\b\c" from numbers, as a DS value.
std::string decimalString(const std::vector<double>& values);

#endif
