#ifndef TOVIKACQUISITION_H
#define TOVIKACQUISITION_H

#include "tovikAcquisitionAbstract.h"
#include "tovikCursorFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One image volume: its grid in the patient frame, the pixel format of its
// source, its samples, their value range, the equalisation table and the
// descriptive texts of the source.
//
// The volume rule. Every volume that leaves an importer satisfies, checked by
// finishImport() (the importer's last call):
//   - samples are unsigned 16-bit (bitsAllocated 16), x fastest, then y, then z;
//   - every dimension is at least 1 and dataSize == 2 x dimX x dimY x dimZ
//     bytes (std::size_t arithmetic), at most kMaxSampleBytes (the one size
//     limit of every import, which each importer also checks before it
//     allocates);
//   - 0 <= umin <= every sample <= umax <= 65535, both taken from the samples;
//   - pixelSpacing finite and > 0, every dirCos row finite.
// Equalisation, texture upload and the registration copy index the samples by
// this rule without further checks.
//
// Frames and units:
//   - voxel axis i = 0, 1, 2 is x (columns), y (rows), z (slices);
//   - pixelSpacing: voxel size along x, y, z in millimetres;
//   - origin: patient-frame position of the first voxel in millimetres
//     ((0, 0, 0) for NIfTI volumes);
//   - dirCos[i][c]: row i is the patient-frame direction in which voxel axis i
//     runs; column c is its patient x (left), y (posterior), z (superior)
//     component. After reorientToLPS voxel axis i runs along patient axis i
//     as far as the direction rows allow.
//
// Ownership: the volume owns `data` (allocated with new std::uint16_t[]),
// `auxiliaryData` (allocated with std::malloc) and the six texts, and
// releases them in its destructor. It never owns `equalizationTable`.
class tovikAcquisition : public tovikAcquisitionAbstract {
public:
    // Buffers absent, noiseThreshold 0, texts unset; the other fields are
    // zero (rescaleSlope 1) until the importer sets them.
    tovikAcquisition();
    ~tovikAcquisition() override;

    // Index-checked accessors, valid indices 0 to 2. A bad index is reported
    // on standard error ("tovikAcquisition::<operation> -> Index out of
    // range! Value = " and the index); getters then return 0, setters change
    // nothing.
    std::uint16_t getDimensions(std::uint16_t i) const;
    void setDimensions(std::uint16_t i, std::uint16_t value);
    double getPixelSpacing(std::uint16_t i) const;
    void setPixelSpacing(std::uint16_t i, double value);
    double getOrigin(std::uint16_t i) const;
    void setOrigin(std::uint16_t i, double value);
    double getDirCos(std::uint16_t row, std::uint16_t col) const;
    void setDirCos(std::uint16_t row, std::uint16_t col, double value);

    // The frame of the shared 3D cursor over this volume, made from its
    // dimensions and spacing each time setDimensions or setPixelSpacing
    // changes one, so that every view, mesh and measure takes the same one.
    // The finishing of an import makes it again (finishImport), for an
    // importer that wrote the fields themselves.
    const tovikCursorFrame& cursorFrame() const { return m_cursorFrame; }

    std::uint16_t getPixelRepresentation() const { return pixelRepresentation; }
    void setPixelRepresentation(std::uint16_t v) { pixelRepresentation = v; }
    std::uint16_t getSamplesPerPixel() const { return samplesPerPixel; }
    void setSamplesPerPixel(std::uint16_t v) { samplesPerPixel = v; }
    std::uint16_t getBitsAllocated() const { return bitsAllocated; }
    void setBitsAllocated(std::uint16_t v) { bitsAllocated = v; }
    std::uint16_t getBitsStored() const { return bitsStored; }
    void setBitsStored(std::uint16_t v) { bitsStored = v; }
    std::uint16_t getHighBit() const { return highBit; }
    void setHighBit(std::uint16_t v) { highBit = v; }
    float getRescaleSlope() const { return rescaleSlope; }
    void setRescaleSlope(float v) { rescaleSlope = v; }
    float getRescaleIntercept() const { return rescaleIntercept; }
    void setRescaleIntercept(float v) { rescaleIntercept = v; }
    // What a sample stands for: value = sample x valueSlope + valueOffset,
    // in the units of the source (a float map's own values, the values of a
    // series before its minimum was shifted to 0). Slope 1 and offset 0
    // until the importer says otherwise.
    double getValueSlope() const { return valueSlope; }
    double getValueOffset() const { return valueOffset; }
    void setValueMap(double slope, double offset)
    {
        valueSlope = slope;
        valueOffset = offset;
    }
    double valueOf(double sample) const { return sample * valueSlope + valueOffset; }
    // Whether the samples are the values themselves.
    bool samplesAreValues() const { return valueSlope == 1.0 && valueOffset == 0.0; }
    // Size of `data` in bytes.
    std::size_t getDataSize() const { return dataSize; }
    void setDataSize(std::size_t bytes) { dataSize = bytes; }

    // setData takes ownership of `samples` (allocated with new std::uint16_t[])
    // and does NOT release the buffer it replaces: a caller replacing the
    // samples deletes the old buffer itself. Passing the current buffer again
    // is harmless.
    std::uint16_t* getData() const { return data; }
    void setData(std::uint16_t* samples) { data = samples; }
    // A block of `count` samples (at least one) for setData: new
    // std::uint16_t[], not initialised; a large block is hinted to be backed
    // by huge pages where the system has them.
    // Throws tovikOutOfMemory, with the block's size, when there is no room.
    static std::uint16_t* newSamples(std::size_t count);
    // Same ownership rule; the buffer must come from std::malloc.
    void* getAuxiliaryData() const { return auxiliaryData; }
    void setAuxiliaryData(void* buffer) { auxiliaryData = buffer; }

    std::int32_t getUMin() const { return umin; }
    void setUMin(std::int32_t v) { umin = v; }
    std::int32_t getUMax() const { return umax; }
    void setUMax(std::int32_t v) { umax = v; }
    // Raw sample value below which the views treat samples as background.
    std::int32_t getNoiseThreshold() const { return noiseThreshold; }
    void setNoiseThreshold(std::int32_t v) { noiseThreshold = v; }

    // Each setter replaces the text held so far; each getter returns a copy,
    // or an empty text when the text was never set.
    void setInstitutionName(const std::string& text);
    void setManufacturerModelName(const std::string& text);
    void setSeriesDescription(const std::string& text);
    void setPatientID(const std::string& text);
    void setPatientBirthDate(const std::string& text);
    void setStudyDescription(const std::string& text);
    std::string getInstitutionName() const;
    std::string getManufacturerModelName() const;
    std::string getSeriesDescription() const;
    std::string getPatientID() const;
    std::string getPatientBirthDate() const;
    std::string getStudyDescription() const;

    // Writes the whole record to standard output (hides the base's print,
    // whose lines it includes).
    void printAttributes();

    // The largest volume any import makes: at most kMaxVoxelCount samples,
    // so that its sample bytes (2 per voxel) fit a signed 32-bit count, the
    // size that GL uploads, GDCM buffers and Qt arrays take.
    static constexpr std::uint64_t kMaxVoxelCount = (std::uint64_t(1) << 30) - 1;
    static constexpr std::uint64_t kMaxSampleBytes = 2 * kMaxVoxelCount;
    // Whether a grid of that many voxels is within the limit.
    static bool withinSampleLimit(std::uint64_t voxels) { return voxels <= kMaxVoxelCount; }

    // The importer's last step: checks the volume rule above and sets umin and
    // umax from the stored samples. Throws std::runtime_error whose text starts
    // "tovikAcquisition::finishImport -> " when the volume breaks the rule;
    // the volume is then unchanged. Needs no other state.
    void finishImport();
    // The same for an importer that knows the smallest and largest sample it
    // wrote (it tracked them while converting): the same checks, without a
    // pass over the samples for their range. The test builds (without
    // optimisation, or with the address sanitizer) still make the pass and
    // throw std::logic_error when the range given is not the samples' own.
    void finishImport(std::uint16_t lowest, std::uint16_t highest);
    // Whether this build compares a given range with the samples.
    static bool checksGivenRange();

    // Written through setDimensions and setPixelSpacing, which keep the
    // cursor frame.
    std::uint16_t dimensions[3];
    double pixelSpacing[3];
    double origin[3];
    double dirCos[3][3];
    std::uint16_t pixelRepresentation; // 0 unsigned, 1 signed source samples (stored ones are unsigned)
    std::uint16_t samplesPerPixel;
    std::uint16_t bitsAllocated; // 16: the only width the volume rule admits
    std::uint16_t bitsStored;
    std::uint16_t highBit;
    float rescaleSlope; // as recorded by the source
    float rescaleIntercept;
    double valueSlope = 1.0; // see getValueSlope
    double valueOffset = 0.0;
    std::size_t dataSize; // bytes in `data`
    std::uint16_t* data; // owned, dimX x dimY x dimZ samples, x fastest
    void* auxiliaryData; // owned, filled by nobody
    std::uint16_t* equalizationTable; // not owned; raw value -> equalised value
    // Entries of equalizationTable (umax + 1, up to 65536, hence 32 bits).
    std::uint32_t equalizationTableSize;
    std::int32_t umin;
    std::int32_t umax;
    std::int32_t noiseThreshold;
    std::unique_ptr<std::string> institutionName;
    std::unique_ptr<std::string> manufacturerModelName;
    std::unique_ptr<std::string> seriesDescription;
    std::unique_ptr<std::string> patientID;
    std::unique_ptr<std::string> patientBirthDate; // day/month/year
    std::unique_ptr<std::string> studyDescription;
    // What the import changed, chose or assumed that the user must know to
    // read the volume right, one sentence each (a series chosen among
    // several, slices resampled, a spacing assumed); the open action shows
    // them in the window. Empty when the volume is the source as it stands.
    std::vector<std::string> importNotes;

private:
    // Makes m_cursorFrame from the dimensions and spacing.
    void makeCursorFrame();

    tovikCursorFrame m_cursorFrame;

    // The checks of the volume rule that finishImport makes.
    void checkVolumeRule() const;
    // The smallest and largest sample.
    void sampleRange(std::uint16_t& lowest, std::uint16_t& highest) const;
};

#endif
