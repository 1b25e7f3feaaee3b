#ifndef TOVIKDICOMPROCESSOR_H
#define TOVIKDICOMPROCESSOR_H

#include "tovikDicomSampleStore.h"
#include "tovikDicomSeries.h"
#include "tovikImportProgress.h"
#include "tovikSliceResampler.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gdcm {
class DataSet;
class ImageReader;
}
class tovikAcquisition;
struct GDCMReaderHandle;

// Base of the modality processors (CT, MR/NM, PT): reads one DICOM file or
// one series of a folder into one new volume.
//
// Samples: every file's values (after the modality's rescale, see
// processPixelData) go into one sample store sized for the whole series once
// the first file is read, which is the volume's sample block itself. Whole
// values that fit 16 bits are the samples, shifted once by the series
// minimum when it is negative (8-bit sources are widened the same way); any
// other values (a rescale that is no whole number, a span beyond 65535) are
// spread linearly over 0..65535 once the series is known (see
// tovikDicomSampleStore). The volume's value map (valueSlope, valueOffset)
// says what a sample stands for in either case. The volume then leaves
// through tovikAcquisition::finishImport.
//
// Geometry (patient frame, millimetres): the first file gives dimensions,
// origin, spacing and direction rows. In a folder every file's Image Position
// places its slice (stackSlices): an even stack keeps the first file's grid
// with the mean gap as slice spacing and the third direction row pointing
// along increasing slice index; a tilted or unevenly spaced stack is
// resampled onto one orthogonal grid that the geometry then describes.
//
// Failures are std::runtime_error whose text names the class and operation,
// then " -> ", then the reason. A processor that has not finished
// processDicomImage deletes its volume, so no partial volume escapes.
class tovikDicomProcessor {
public:
    explicit tovikDicomProcessor(const std::string& path);
    virtual ~tovikDicomProcessor();

    tovikDicomProcessor(const tovikDicomProcessor&) = delete;
    tovikDicomProcessor& operator=(const tovikDicomProcessor&) = delete;

    // The volume being built; null before createAcquisition. Still owned by
    // the processor until processDicomImage has finished.
    virtual tovikAcquisition* getAcquisition() = 0;
    // Reads the file of `handle` (the only file, or the first of a series).
    virtual void processFile() = 0;
    // Imports the series of the folder `path` and reorients it to LPS.
    virtual int processDicomDirectory() = 0;
    virtual void createAcquisition() = 0;
    // Appends the values of every frame of the file of `handle` to the
    // samples of the import and gives the byte count of its pixel data;
    // false when the file's pixel data cannot be converted (nothing is then
    // appended).
    virtual bool processPixelData(std::uint32_t& bytes) = 0;
    // The file of `handle` is of this processor's modality.
    virtual bool checkModality() = 0;
    // Makes `file` the current one (read through tovikReadDicomImageSafely,
    // or taken from a reading handed over by adoptReading).
    virtual void createGDCMDicomReader(const std::string& file);
    // Hands over a reading of `file` already made (the import front's
    // probe), so that the file is not read a second time.
    void adoptReading(const std::string& file, std::unique_ptr<gdcm::ImageReader> reader);
    // Frees the current file; subclasses also delete an unfinished volume.
    virtual void releaseResources();
    // Short summary of the current file on standard output.
    virtual void printDicomInfo();

    // The media storage of the file that `reader` read is an image storage.
    // Throws when GDCM does not recognise the storage class.
    static bool validateMediaStorageIsImage(const gdcm::ImageReader& reader);
    // Where a folder import reports its progress, on the thread that calls
    // processDicomImage (tovikImportProgress); none by default.
    void setProgressReceiver(tovikImportProgressReceiver receiver) { progressReceiver = std::move(receiver); }
    // Imports `path` (file or folder); called once.
    void processDicomImage();
    // The folder import into `acquisition` (see the class comment).
    void processDirectory(tovikAcquisition* acquisition);
    // The series of the folder `path` as the import front has already found
    // it; processDirectory then does not scan the folder again.
    void useSeries(const tovikDicomSeries& series);
    // Slice order of a series: true when `first` comes before `second`.
    // Throws when no rule separates the two.
    static bool sortFunc(const gdcm::DataSet& first, const gdcm::DataSet& second);
    // The attributes the slice order reads, read from a data set once.
    struct SliceOrderKeys {
        bool hasTriggerTime = false;
        double triggerTime = 0.0;
        bool hasPosition = false;
        double position[3] = {0.0, 0.0, 0.0};
        bool hasSliceLocation = false;
        double sliceLocation = 0.0;
        bool hasInstanceNumber = false;
        int instanceNumber = 0;
    };
    static SliceOrderKeys sliceOrderKeys(const gdcm::DataSet& dataSet);
    // The same order on keys read once (a sort reads each file's keys once
    // instead of at every comparison).
    static bool sortFunc(const SliceOrderKeys& first, const SliceOrderKeys& second);
    // The slice order as -1 (first before second), 1 (after) or 0 (no rule
    // separates them). Files at distinct positions are ordered by position;
    // the trigger time only separates files at the same position.
    static int compareSliceOrder(const SliceOrderKeys& first, const SliceOrderKeys& second);
    // The slices an unevenly spaced series misses, in words (empty when it
    // misses none): gaps of a whole number of steps, each alone among gaps
    // of one step. The folder scan asks it too, to prefer a whole series.
    static std::string missingSlices(const std::vector<std::array<double, 3>>& positions,
                                     const std::vector<std::string>& names, const tovikSliceResampler::Plan& plan);

    // Descriptive texts and modality of the current file into the volume.
    void readDescriptions(tovikAcquisition* acquisition);
    // Geometry, pixel format and rescale of the current file into the volume.
    void readDimensions(tovikAcquisition* acquisition);
    void readOrigin(tovikAcquisition* acquisition);
    void readPixelSpacing(tovikAcquisition* acquisition);
    void readPixelFormat(tovikAcquisition* acquisition);
    void readDirectionCosines(tovikAcquisition* acquisition);
    void readRescale(tovikAcquisition* acquisition);

    // The DICOM birth date YYYYMMDD as DD/MM/YYYY; a short value keeps the
    // parts it has (never throws).
    static std::string formatBirthDate(const std::string& date);

    // The sample block `old` of oldBytes bytes moved into a new block of
    // newBytes bytes (rounded down to whole 16-bit samples): the first
    // min(oldBytes, newBytes) bytes are copied and `old` is freed. Null, and
    // `old` untouched, when the series' scalar type is none of the 8- and
    // 16-bit types the import converts.
    std::uint16_t* reallocMemory(std::uint16_t* old, std::size_t oldBytes, std::size_t newBytes);

protected:
    // The first Modality value of the file that `reader` read equals one of
    // the codes (case included); false without a Modality element.
    static bool modalityIs(const gdcm::ImageReader& reader, const char* code, const char* otherCode = nullptr);
    // A new empty volume of `type` whose value range starts inverted.
    static std::unique_ptr<tovikAcquisition> makeAcquisition(int type);

    // How a processor turns 16-bit stored values into staged values.
    struct Conversion {
        bool applyRescale; // value x slope + intercept (MR, PT) or the stored value (CT)
        bool rereadRescale; // refresh the volume's rescale from each frame of each file (CT, PT)
        bool warnOutOfRange; // report values outside 0..65535 (MR)
    };

    // Steps shared by the three single-file steps: requires a Series
    // Instance UID, reads every attribute into the volume and stages the
    // samples. `operation` names the caller in the error texts.
    void readFileIntoVolume(tovikAcquisition* acquisition, const std::string& operation);
    // The pixel conversion shared by the processors.
    bool convertPixelData(tovikAcquisition* acquisition, const Conversion& conversion, std::uint32_t& bytes);
    // Stores the staged values as the volume's samples (see the class comment).
    void storeSamples(tovikAcquisition* acquisition);
    // Adds a sentence to what the window tells the user about the import
    // (tovikAcquisition::importNotes).
    void addNote(const std::string& note);
    // Mirrors every axis that runs against its dominant patient direction
    // (keeping the origin at voxel (0, 0, 0)), then reorients the volume to
    // LPS, which is left only the permutation of the axes.
    int reorientVolume(tovikAcquisition* acquisition);

    std::unique_ptr<GDCMReaderHandle> handle;
    // GDCM scalar type of the first file's pixel format (UINT8 0, INT8 1,
    // UINT16 4, INT16 5 are converted); -1 before readPixelFormat.
    std::int32_t scalarType;
    std::string path;
    bool isDirectory;
    bool processed;
    tovikImportProgressReceiver progressReceiver;

private:
    // The layout of the first file's pixel data; later files must match it.
    struct FrameLayout {
        unsigned columns = 0, rows = 0, frames = 0;
        unsigned bitsAllocated = 0, pixelRepresentation = 0;
    };
    // False, with the reason in pixelProblem, for a layout that is not read.
    bool frameLayoutOf(FrameLayout& layout);
    // Keeps the reason of a refused conversion; returns false.
    bool refusePixels(const std::string& reason);
    // Refuses (operation's runtime error) a mosaic image: a grid of slices
    // in one image (Image Type MOSAIC, or the count of images in a mosaic).
    void refuseMosaic(const std::string& operation);
    // The Image Position (Patient) of every frame of an enhanced file, from
    // its Per-frame Functional Groups; empty when any frame has none.
    static std::vector<std::array<double, 3>> framePositions(const gdcm::DataSet& dataSet);
    // The file being read (the series' current file, or the only one).
    std::string currentFile() const;
    // Reads the files of `series` into the volume and places them
    // (stackSlices); returns how many were read.
    std::size_t readSeriesFiles(tovikAcquisition* acquisition, const tovikDicomSeries& series);
    // The series a folder import reads, in words (number, description,
    // modality, files), when the folder holds several.
    std::string chosenSeries;
    // Places the slices of a folder import (more than one file) by their
    // positions: keeps an even stack as it is, resamples a tilted or unevenly
    // spaced one onto one orthogonal grid, refuses (runtime error, naming the
    // files) what forms no stack. Positions in millimetres in the patient
    // frame, one per file in slice order.
    // `framesOfOneFile`: the positions are those of the frames of one
    // (enhanced) file rather than of the files of a folder.
    void stackSlices(tovikAcquisition* acquisition, const std::vector<std::array<double, 3>>& positions,
                     const std::vector<std::string>& names, bool framesOfOneFile);
    // Refuses (runtime error) a series of a folder whose files, by their
    // headers, hold several volumes at the same positions: read none of them.
    void refuseSeveralVolumes(const tovikDicomSeries& series);
    // What tells apart the volumes of the frames of an enhanced file (their
    // Frame Types and echo times), in words; empty when nothing does.
    static std::string frameKinds(const gdcm::DataSet& dataSet);

    // What every file of a series must share with the first beyond its
    // layout: the in-plane spacing and, where one rescale is applied to the
    // whole series (MR, CT), the rescale.
    struct SliceAttributes {
        std::vector<double> pixelSpacing;
        bool hasSlope = false, hasIntercept = false;
        double slope = 1.0, intercept = 0.0;
        // Empty when alike; else what differs, with both values.
        std::string difference(const SliceAttributes& other, bool rescale) const;
    };
    // Throws (naming `file`) on a rescale that is no usable number.
    static SliceAttributes sliceAttributes(const gdcm::DataSet& dataSet, const std::string& file);
    SliceAttributes firstAttributes;

    tovikDicomSampleStore samples;
    // The rescale (slope, intercept) the values of 16-bit files are made
    // with: the first file's as it gives it (readRescale), then each file's
    // own where the modality reads it again.
    double valueRescale[2] = {1.0, 0.0};
    // The samples keep the stored values and the value map carries the
    // rescale (CT), rather than the samples holding the values.
    bool samplesKeepStoredValues = false;
    // A Rescale Slope of 0 is read as 1 (see usableSlope): the first such
    // file and how many there were, for the import's notes.
    double usableSlope(double slope);
    std::set<std::string> zeroSlopeFiles;
    // The file whose slice depth of 1 mm was assumed (readPixelSpacing),
    // and whether the slices' positions spaced them after all.
    std::string assumedDepthFile;
    bool spacedByPositions = false;
    // Files the import expects (the series' count): the first file's
    // conversion makes room for this many like it.
    std::size_t expectedFiles = 1;
    std::unique_ptr<tovikDicomSeries> knownSeries;
    std::vector<std::string> notes;
    std::string adoptedFile;
    std::unique_ptr<gdcm::ImageReader> adoptedReader;
    bool haveFirstLayout = false;
    FrameLayout firstLayout;
    // Why the last pixel conversion was refused, for the error text.
    std::string pixelProblem;
    // The smallest and largest of the samples storeSamples stored, when it
    // knows them from the conversion.
    bool haveSampleRange = false;
    std::uint16_t sampleRange[2] = {0, 0};
};

#endif
