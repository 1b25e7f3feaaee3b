/*
 * Holds one volume's geometry, samples and value map, and admits the volume for use once its
 * importer is done. An importer fills the fields, through the setters or directly, hands over a
 * sample block such as newSamples makes, and calls finishImport last; that checks the volume, then
 * stores umin and umax and remakes the cursor frame. A bad index is only reported and the call
 * carries on, whereas a broken volume rule ends in an exception. The six texts share one pair of
 * helpers, in which a null pointer stands for a text never set.
 */
#include "tovikAcquisition.h"

#include "tovikAdviseHugePages.h"
#include "tovikInBlocks.h"
#include "tovikOutOfMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// The index is unsigned, so one upper bound is enough: an argument of -1 arrives as 65535 and is
// caught too.
bool badIndex(const char* operation, std::uint16_t i)
{
    if (i <= 2)
        return false;
    std::cerr << "tovikAcquisition::" << operation << " -> Index out of range! Value = " << i << std::endl;
    return true;
}

bool badIndex(const char* operation, std::uint16_t row, std::uint16_t col)
{
    if (row <= 2 && col <= 2)
        return false;
    std::cerr << "tovikAcquisition::" << operation << " -> Index out of range! Value = [" << row << "][" << col << "]"
              << std::endl;
    return true;
}

// The new text is built before the old one is released, so a failed allocation leaves the field as
// it was.
void setText(std::unique_ptr<std::string>& field, const std::string& text)
{
    field = std::make_unique<std::string>(text);
}

// A text set to empty and a text never set read the same through here.
std::string getText(const std::unique_ptr<std::string>& field)
{
    return field ? *field : std::string();
}

// Never returns, which checkVolumeRule relies on: each of its tests may assume that the ones
// before it passed.
[[noreturn]] void refuse(const std::string& reason)
{
    throw std::runtime_error("tovikAcquisition::finishImport -> " + reason);
}

} // namespace

// The value map and the cursor frame take their defaults from their own initialisers. With zero
// dimensions and bitsAllocated 0, a fresh volume fails checkVolumeRule until an importer has
// filled it.
tovikAcquisition::tovikAcquisition()
    : dimensions{0, 0, 0},
      pixelSpacing{0.0, 0.0, 0.0},
      origin{0.0, 0.0, 0.0},
      dirCos{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
      pixelRepresentation(0),
      samplesPerPixel(0),
      bitsAllocated(0),
      bitsStored(0),
      highBit(0),
      rescaleSlope(1.0f),
      rescaleIntercept(0.0f),
      dataSize(0),
      data(nullptr),
      auxiliaryData(nullptr),
      equalizationTable(nullptr),
      equalizationTableSize(0),
      umin(0),
      umax(0),
      noiseThreshold(0)
{
}

std::uint16_t* tovikAcquisition::newSamples(std::size_t count)
{
    // An empty request still yields a real block, so the result is never null.
    if (count == 0)
        count = 1;
    // The non-throwing form returns null on failure, which lets the exception below carry the size
    // and purpose of the block.
    std::uint16_t* samples = new (std::nothrow) std::uint16_t[count];
    if (samples == nullptr)
        throw tovikOutOfMemory(count * sizeof(std::uint16_t),
                               "a block of " + std::to_string(count) + " 16-bit samples of a volume");
    // The hint is given while the samples are still unwritten, before the importer's first writes
    // bring the pages in.
    tovikAdviseHugePages(samples, count * sizeof(std::uint16_t));
    return samples;
}

tovikAcquisition::~tovikAcquisition()
{
    // Each buffer needs the release that matches its allocation, new[] here and malloc below; both
    // accept null, so a volume that was never filled needs no test.
    delete[] data;
    std::free(auxiliaryData);
    // equalizationTable belongs to the study model.
}

std::uint16_t tovikAcquisition::getDimensions(std::uint16_t i) const
{
    return badIndex("getDimensions", i) ? 0 : dimensions[i];
}

void tovikAcquisition::setDimensions(std::uint16_t i, std::uint16_t value)
{
    if (badIndex("setDimensions", i))
        return;
    dimensions[i] = value;
    // Remade after every single change, so the frame passes through intermediate states: while any
    // axis is still 0 its extent is 0, and the frame is complete only once all dimensions and
    // spacings are set.
    makeCursorFrame();
}

double tovikAcquisition::getPixelSpacing(std::uint16_t i) const
{
    return badIndex("getPixelSpacing", i) ? 0.0 : pixelSpacing[i];
}

void tovikAcquisition::setPixelSpacing(std::uint16_t i, double value)
{
    if (badIndex("setPixelSpacing", i))
        return;
    pixelSpacing[i] = value;
    makeCursorFrame();
}

void tovikAcquisition::makeCursorFrame()
{
    // The frame takes int dimensions, so the 16-bit fields are widened into a temporary array.
    const int dims[3] = {dimensions[0], dimensions[1], dimensions[2]};
    m_cursorFrame = tovikCursorFrame(dims, pixelSpacing);
}

double tovikAcquisition::getOrigin(std::uint16_t i) const
{
    return badIndex("getOrigin", i) ? 0.0 : origin[i];
}

void tovikAcquisition::setOrigin(std::uint16_t i, double value)
{
    if (!badIndex("setOrigin", i))
        origin[i] = value;
}

double tovikAcquisition::getDirCos(std::uint16_t row, std::uint16_t col) const
{
    return badIndex("getDirCos", row, col) ? 0.0 : dirCos[row][col];
}

void tovikAcquisition::setDirCos(std::uint16_t row, std::uint16_t col, double value)
{
    if (!badIndex("setDirCos", row, col))
        dirCos[row][col] = value;
}

void tovikAcquisition::setInstitutionName(const std::string& t)
{
    setText(institutionName, t);
}
void tovikAcquisition::setManufacturerModelName(const std::string& t)
{
    setText(manufacturerModelName, t);
}
void tovikAcquisition::setSeriesDescription(const std::string& t)
{
    setText(seriesDescription, t);
}
void tovikAcquisition::setPatientID(const std::string& t)
{
    setText(patientID, t);
}
void tovikAcquisition::setPatientBirthDate(const std::string& t)
{
    setText(patientBirthDate, t);
}
void tovikAcquisition::setStudyDescription(const std::string& t)
{
    setText(studyDescription, t);
}
std::string tovikAcquisition::getInstitutionName() const
{
    return getText(institutionName);
}
std::string tovikAcquisition::getManufacturerModelName() const
{
    return getText(manufacturerModelName);
}
std::string tovikAcquisition::getSeriesDescription() const
{
    return getText(seriesDescription);
}
std::string tovikAcquisition::getPatientID() const
{
    return getText(patientID);
}
std::string tovikAcquisition::getPatientBirthDate() const
{
    return getText(patientBirthDate);
}
std::string tovikAcquisition::getStudyDescription() const
{
    return getText(studyDescription);
}

void tovikAcquisition::printAttributes()
{
    std::ostream& out = std::cout;
    out << "************************* tovikAcquisition Attributes *************************" << std::endl;
    // The base's print is not virtual and is hidden by this one, so it has to be named in full;
    // unqualified, the call would recurse.
    tovikAcquisitionAbstract::printAttributes();
    out << "Dimensions: (" << dimensions[0] << "," << dimensions[1] << "," << dimensions[2] << ")" << std::endl;
    out << "Origin: (" << origin[0] << "," << origin[1] << "," << origin[2] << ")" << std::endl;
    out << "Spacing: (" << pixelSpacing[0] << "," << pixelSpacing[1] << "," << pixelSpacing[2] << ")" << std::endl;
    out << "Pixel Representation: " << pixelRepresentation << std::endl;
    out << "Samples per pixel: " << samplesPerPixel << std::endl;
    out << "Bits Allocated: " << bitsAllocated << std::endl;
    out << "Bits Stored: " << bitsStored << std::endl;
    out << "High Bit: " << highBit << std::endl;
    const char* rowNames[3] = {"X: (", "Y: (", "Z: ("};
    for (int r = 0; r < 3; ++r)
        out << rowNames[r] << dirCos[r][0] << "," << dirCos[r][1] << "," << dirCos[r][2] << ")" << std::endl;
    out << "Rescale Slope: " << rescaleSlope << std::endl;
    out << "Rescale Intercept: " << rescaleIntercept << std::endl;
    if (!samplesAreValues())
        out << "Value: sample x " << valueSlope << " + " << valueOffset << std::endl;
    out << "umin : " << umin << "; umax : " << umax << std::endl;
    out << std::string(78, '*') << std::endl;
}

// The tests run from cheap facts to derived ones, and the first failure throws. Nothing is
// modified, so a refused volume keeps its former umin, umax and cursor frame.
void tovikAcquisition::checkVolumeRule() const
{
    if (bitsAllocated != 16)
        refuse("Samples must be 16-bit; bits allocated = " + std::to_string(bitsAllocated));
    std::size_t voxels = 1;
    for (int i = 0; i < 3; ++i) {
        if (dimensions[i] < 1)
            refuse("Dimension " + std::to_string(i) + " is 0");
        // Three 16-bit factors stay below 2^48, so the product is exact in a 64-bit std::size_t
        // even for a grid that the limit then refuses.
        voxels *= dimensions[i];
    }
    // A grid of 1024 x 1024 x 1024 is 2^30 voxels, one more than the limit, and is refused.
    if (!withinSampleLimit(voxels))
        refuse("The volume of " + std::to_string(voxels) + " voxels is larger than the "
               + std::to_string(kMaxVoxelCount) + " a volume may hold");
    if (!data)
        refuse("The volume has no samples");
    // dataSize is what the importer declared; the true length of the block cannot be measured
    // here. For 512 x 512 x 200 it must be 2 x 52428800 = 104857600.
    if (dataSize != 2 * voxels)
        refuse("Data size is " + std::to_string(dataSize) + " bytes, expected " + std::to_string(2 * voxels)
               + " (2 bytes per voxel)");
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(pixelSpacing[i]) || !(pixelSpacing[i] > 0.0)) {
            std::ostringstream s;
            s << "Pixel spacing " << i << " is not finite and positive: " << pixelSpacing[i];
            refuse(s.str());
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(dirCos[r][c]))
                refuse("Direction row " + std::to_string(r) + " is not finite");
    // A slope of 0 would give every sample the same value, so a value could no longer be traced
    // back to its sample.
    if (!std::isfinite(valueSlope) || valueSlope == 0.0 || !std::isfinite(valueOffset)) {
        std::ostringstream s;
        s << "The value map sample x " << valueSlope << " + " << valueOffset << " is not finite and one to one";
        refuse(s.str());
    }
}

// Needs at least one voxel, which checkVolumeRule has ensured before either finishImport calls it.
// Without one the start values would come back as lowest 65535 and highest 0.
void tovikAcquisition::sampleRange(std::uint16_t& lowest, std::uint16_t& highest) const
{
    const std::size_t voxels = std::size_t(dimensions[0]) * dimensions[1] * dimensions[2];
    // A plain running minimum and maximum in blocks of a fixed length, on
    // the samples with their top bit flipped (signed 16-bit numbers in the
    // same order): the compiler turns those into vector instructions of the
    // base instruction set, which std::minmax_element's position tracking and
    // unsigned 16-bit comparisons prevent.
    std::int16_t low = std::numeric_limits<std::int16_t>::max();
    std::int16_t high = std::numeric_limits<std::int16_t>::min();
    auto visit = [&](std::size_t i) {
        // Flipping the top bit maps 0 to -32768, 32768 to 0 and 65535 to 32767, so signed order
        // equals the samples' unsigned order.
        const std::int16_t key = static_cast<std::int16_t>(data[i] ^ 0x8000u);
        low = std::min(low, key);
        high = std::max(high, key);
    };
    tovikInBlocks(voxels, visit);
    // Flipping the same bit again restores the sample: a low of -32768 is 0x8000 as unsigned and
    // becomes 0.
    lowest = static_cast<std::uint16_t>(static_cast<std::uint16_t>(low) ^ 0x8000u);
    highest = static_cast<std::uint16_t>(static_cast<std::uint16_t>(high) ^ 0x8000u);
}

void tovikAcquisition::finishImport()
{
    // Must come first: sampleRange reads as many samples as the dimensions say, and the checks
    // establish that data is present and that the declared size agrees.
    checkVolumeRule();
    std::uint16_t lowest = 0, highest = 0;
    sampleRange(lowest, highest);
    umin = lowest;
    umax = highest;
    // Covers importers that wrote dimensions or pixelSpacing directly, past the setters that would
    // have remade the frame.
    makeCursorFrame();
}

void tovikAcquisition::finishImport(std::uint16_t lowest, std::uint16_t highest)
{
    checkVolumeRule();
    // The comparison runs before umin and umax are stored, so a wrong range throws without
    // changing the volume. Both ends must match exactly; a range that is merely wide enough is
    // rejected as well.
    if (checksGivenRange()) {
        std::uint16_t low = 0, high = 0;
        sampleRange(low, high);
        if (low != lowest || high != highest)
            throw std::logic_error("tovikAcquisition::finishImport -> the range given, " + std::to_string(lowest)
                                   + " to " + std::to_string(highest) + ", is not the samples' own, "
                                   + std::to_string(low) + " to " + std::to_string(high));
    }
    umin = lowest;
    umax = highest;
    makeCursorFrame();
}

// The macros are read as this source is compiled, so its own build flags decide, not those of the
// caller. That is why callers ask this function instead of testing the macros.
bool tovikAcquisition::checksGivenRange()
{
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}
