/*
 * Turns one DICOM file, or the one series picked from a folder, into a single volume of 16-bit
 * samples with its geometry, value map and notes for the user. processDicomImage drives the work:
 * a GDCM reader is opened for one file at a time, readFileIntoVolume takes the geometry, and
 * convertPixelData appends each file's samples to one shared store. For a folder, stackSlices then
 * judges the slice positions, resampling an uneven stack, and storeSamples moves the finished
 * block to the acquisition. The reader handle, the sample store, the first file's layout and
 * attributes and the rescale pair are shared state, so the first file has to be read before the
 * others. Input that does not form one volume ends in an exception whose text names the reason.
 */
#include "tovikDicomProcessor.h"

#include "GDCMReaderHandle.h"
#include "tovikImportProgress.h"
#include "tovikReadDicomImageSafely.h"
#include "reorientToLPS.h"
#include "tovikAcquisition.h"
#include "tovikDicomElement.h"
#include "tovikDicomSeries.h"
#include "tovikDicomValueRule.h"
#include "tovikInBlocks.h"
#include "tovikSliceResampler.h"
#include "tovikStudyMemory.h"

#include <gdcmByteValue.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmMediaStorage.h>
#include <gdcmPhotometricInterpretation.h>
#include <gdcmPixelFormat.h>
#include <gdcmSystem.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <set>
#include <stdexcept>
#include <type_traits>

using tovikDicomElement::decimals;
using tovikDicomElement::firstValue;
using tovikDicomElement::hasValue;
using tovikDicomElement::parseDecimal;
using tovikDicomElement::rawText;

namespace {
const gdcm::Tag modalityTag(0x0008, 0x0060);
const gdcm::Tag acquisitionContrastTag(0x0008, 0x9209);
const gdcm::Tag institutionNameTag(0x0008, 0x0080);
const gdcm::Tag manufacturerModelNameTag(0x0008, 0x1090);
const gdcm::Tag seriesDescriptionTag(0x0008, 0x103e);
const gdcm::Tag studyDescriptionTag(0x0008, 0x1030);
const gdcm::Tag patientNameTag(0x0010, 0x0010);
const gdcm::Tag patientIDTag(0x0010, 0x0020);
const gdcm::Tag patientBirthDateTag(0x0010, 0x0030);
const gdcm::Tag seriesInstanceUIDTag(0x0020, 0x000e);
const gdcm::Tag triggerTimeTag(0x0018, 0x1060);
const gdcm::Tag sliceThicknessTag(0x0018, 0x0050);
const gdcm::Tag spacingBetweenSlicesTag(0x0018, 0x0088);
const gdcm::Tag instanceNumberTag(0x0020, 0x0013);
const gdcm::Tag imagePositionTag(0x0020, 0x0032);
const gdcm::Tag imageOrientationTag(0x0020, 0x0037);
const gdcm::Tag sliceLocationTag(0x0020, 0x1041);
const gdcm::Tag pixelSpacingTag(0x0028, 0x0030);
const gdcm::Tag rescaleInterceptTag(0x0028, 0x1052);
const gdcm::Tag rescaleSlopeTag(0x0028, 0x1053);
const gdcm::Tag pixelDataTag(0x7fe0, 0x0010);
const gdcm::Tag imageTypeTag(0x0008, 0x0008);
const gdcm::Tag mosaicImagesTag(0x0019, 0x100a); // private: images in a mosaic
// An enhanced multi-frame file keeps the geometry of its frames in nested sequences rather than at
// the top level. framePositions follows perFrameGroupsTag, then planePositionTag, then
// imagePositionTag.
const gdcm::Tag sharedGroupsTag(0x5200, 0x9229);
const gdcm::Tag perFrameGroupsTag(0x5200, 0x9230);
const gdcm::Tag planePositionTag(0x0020, 0x9113);

// The size limit of every volume, in 16-bit samples.
const std::size_t maxSampleCount = tovikAcquisition::kMaxVoxelCount;

// Image Position (Patient), when the data set holds its three numbers.
bool imagePosition(const gdcm::DataSet& dataSet, double position[3])
{
    const std::vector<double> values = decimals(dataSet, imagePositionTag);
    // Values past the third are ignored. On failure `position` is left untouched, so a caller may
    // put its own default there first, as readSeriesFiles does with zeros.
    if (values.size() < 3)
        return false;
    std::copy(values.begin(), values.begin() + 3, position);
    return true;
}

// Image Orientation (Patient), when the data set holds its six numbers.
bool imageOrientation(const gdcm::DataSet& dataSet, double orientation[6])
{
    const std::vector<double> values = decimals(dataSet, imageOrientationTag);
    // The first three numbers are the direction of a row, the last three that of a column. As with
    // the position, `orientation` is not written on failure.
    if (values.size() < 6)
        return false;
    std::copy(values.begin(), values.begin() + 6, orientation);
    return true;
}

// The first item of the sequence `tag` of `dataSet` holds Image Position
// (Patient): its three numbers into `position`.
bool firstItemPosition(const gdcm::DataSet& dataSet, const gdcm::Tag& tag, double position[3])
{
    if (!dataSet.FindDataElement(tag))
        return false;
    // The smart pointer keeps the sequence alive while its item is read, since GDCM may build a
    // new sequence object for this call. It is null when the value cannot be read as a sequence.
    const gdcm::SmartPointer<gdcm::SequenceOfItems> items = dataSet.GetDataElement(tag).GetValueAsSQ();
    if (!items || items->GetNumberOfItems() == 0)
        return false;
    // GDCM numbers the items of a sequence from 1, so this is the first one; the test above made
    // sure that it exists.
    return imagePosition(items->GetItem(1).GetNestedDataSet(), position);
}

// The value of a text element's first value holds `code` among its
// backslash-separated values (blanks ignored).
bool holdsCode(const gdcm::DataSet& dataSet, const gdcm::Tag& tag, const std::string& code)
{
    const std::string text = rawText(dataSet, tag);
    // Walks the text one value at a time. In "A\MOSAIC" (8 characters) the first value ends at 1
    // and the next starts at 2; no backslash follows, so it ends at 8. The start then becomes 9,
    // past the size, and the loop stops. The `<=` lets an empty text, or one that ends in a
    // backslash, still give one empty last value.
    std::size_t start = 0;
    while (start <= text.size()) {
        // `find` returns npos, the largest size_t, when no backslash is left; the minimum turns
        // that into the end of the text, so the last value is cut correctly and `end + 1` cannot
        // wrap round.
        const std::size_t end = std::min(text.find('\\', start), text.size());
        if (tovikDicomElement::stripPadding(text.substr(start, end - start)) == code)
            return true;
        start = end + 1;
    }
    return false;
}

// Converts `count` words of `in` (8 or 16 bits, native byte order) into
// 16-bit samples: the value v (the stored value plus `add`) as v - base,
// wrapping; `low` and `high` get the smallest and largest v. The work is
// done in 16-bit lanes: the stored value of a word of at most 16 bits is
// exact modulo 2^16 once sign-extended in 16 bits, so the kept sample is the
// stored value plus (add - base) modulo 2^16; the range is tracked on the
// stored values, as signed 16-bit keys (unsigned values with their top bit
// flipped keep their order).
template <typename Word>
void convertWords(const unsigned char* __restrict in, std::size_t count, const tovikDicomValueRule& stored,
                  std::int32_t add, std::uint16_t* __restrict out, std::int32_t base, std::int32_t& low,
                  std::int32_t& high)
{
    static_assert(sizeof(Word) <= 2, "words of at most 16 bits");
    // An empty run leaves an inverted range, which is neutral in a later minimum or maximum: the
    // first real value replaces both ends.
    if (count == 0) {
        low = std::numeric_limits<std::int32_t>::max();
        high = std::numeric_limits<std::int32_t>::min();
        return;
    }
    // The mask drops the bits outside the stored value, and the pair of XOR and subtraction
    // extends its sign. With a mask of 0x0FFF and a sign bit of 0x0800, the word 0x0FFF becomes
    // 0x07FF and then, less 0x0800, 0xFFFF, which is -1. For unsigned values `sign` is 0 and both
    // steps change nothing.
    const std::uint16_t mask = static_cast<std::uint16_t>(stored.mask);
    const std::uint16_t sign = stored.isSigned ? static_cast<std::uint16_t>(stored.signBit) : 0;
    // Lets one signed comparison serve both kinds of value. Unsigned 0 becomes the key -32768 and
    // 65535 becomes 32767, so their order is kept; signed values are their own keys.
    const std::uint16_t flip = stored.isSigned ? 0 : 0x8000;
    // The subtraction is made on unsigned numbers, where overflow is defined to wrap. With add =
    // -1000 and base = -1024 the offset is 24: a stored 100 stands for -900 and is kept as 124,
    // which is -900 - (-1024).
    const std::uint16_t offset
        = static_cast<std::uint16_t>(static_cast<std::uint32_t>(add) - static_cast<std::uint32_t>(base));
    std::int16_t lo = std::numeric_limits<std::int16_t>::max();
    std::int16_t hi = std::numeric_limits<std::int16_t>::min();
    auto convert = [&](std::size_t i) {
        Word word;
        // The bytes are copied into a word instead of being read through a cast pointer, as pixel
        // data inside a file's buffer need not be aligned for 16-bit access.
        std::memcpy(&word, in + sizeof(Word) * i, sizeof(Word));
        const std::uint16_t value = static_cast<std::uint16_t>(((word & mask) ^ sign) - sign);
        out[i] = static_cast<std::uint16_t>(value + offset);
        const std::int16_t key = static_cast<std::int16_t>(value ^ flip);
        lo = std::min(lo, key);
        hi = std::max(hi, key);
    };
    tovikInBlocks(count, convert);
    // Undoes the key: the same flip of the top bit brings an unsigned value back, so -32768 gives
    // 0 again.
    auto valueOf = [&](std::int16_t key) {
        return stored.isSigned ? std::int32_t(key) : std::int32_t(static_cast<std::uint16_t>(key) ^ 0x8000u);
    };
    // `add` joins here in 32 bits, so the reported range is that of the true values even where the
    // 16-bit samples have wrapped.
    low = valueOf(lo) + add;
    high = valueOf(hi) + add;
}

// A finite rescale value of the data set, or false when absent or unusable.
// The Rescale Slope or Intercept of `file` when it has one. A value that is
// not a finite single-precision number is refused: putting 1 or 0 in its
// place would change every value of the file without a word.
bool rescaleAttribute(const gdcm::DataSet& dataSet, const gdcm::Tag& tag, double& value, const std::string& file,
                      const char* where)
{
    // There are three outcomes: an absent or empty element returns false and leaves `value` as it
    // was, so the caller's default stands; a usable number returns true; anything else throws.
    if (!hasValue(dataSet, tag))
        return false;
    value = parseDecimal(rawText(dataSet, tag));
    // The limit is that of single precision because the rescale is also handed on as float. A text
    // of 1e39 is finite as a double but above the largest float, about 3.4e38, and would turn into
    // infinity there.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        throw std::runtime_error(std::string(where) + " -> The "
                                 + std::string(tag == rescaleSlopeTag ? "Rescale Slope" : "Rescale Intercept") + " of "
                                 + file + " is " + tovikDicomElement::stripPadding(rawText(dataSet, tag))
                                 + ", not a usable number; the values of the file cannot be known!");
    return true;
}
} // namespace

// Gathers what each file of a series must share with the first one. The has-flags tell an absent
// rescale from a stated one, and an unusable rescale throws here, before the file's pixels are
// converted; `file` serves only to name the culprit in that text.
tovikDicomProcessor::SliceAttributes tovikDicomProcessor::sliceAttributes(const gdcm::DataSet& dataSet,
                                                                          const std::string& file)
{
    SliceAttributes a;
    a.pixelSpacing = decimals(dataSet, pixelSpacingTag);
    const char* where = "tovikDicomProcessor::sliceAttributes";
    a.hasSlope = rescaleAttribute(dataSet, rescaleSlopeTag, a.slope, file, where);
    a.hasIntercept = rescaleAttribute(dataSet, rescaleInterceptTag, a.intercept, file, where);
    return a;
}

// Returns the words for the first attribute that differs, ready to stand inside readSeriesFiles'
// error text, or an empty string when the two files agree. The tolerance is 1e-4 for numbers up to
// 1 in size and relative above that: intercepts of -1024 and -1024.05 agree, as 0.05 lies below
// 0.1024.
std::string tovikDicomProcessor::SliceAttributes::difference(const SliceAttributes& other, bool rescale) const
{
    // Beyond the rounding of the decimal texts.
    auto apart = [](double a, double b) { return std::fabs(a - b) > 1e-4 * std::max(1.0, std::fabs(a)); };
    auto text = [](const std::vector<double>& values) {
        std::ostringstream s;
        for (std::size_t i = 0; i < values.size(); ++i)
            s << (i ? "\\" : "") << values[i];
        return s.str();
    };
    // A different count of values is a difference by itself, for instance when just one of the
    // files states Pixel Spacing. That also keeps the loop's index inside both lists.
    bool spacing = pixelSpacing.size() != other.pixelSpacing.size();
    for (std::size_t i = 0; !spacing && i < pixelSpacing.size() && i < 2; ++i)
        spacing = apart(pixelSpacing[i], other.pixelSpacing[i]);
    if (spacing)
        return "Pixel Spacing (" + text(pixelSpacing) + " and " + text(other.pixelSpacing) + ")";
    // readSeriesFiles passes false for PET, where files with rescales of their own are accepted in
    // one series; the spacing still has to agree.
    if (!rescale)
        return std::string();
    // An absent slope counts as 1 and an absent intercept as 0, so a file without them matches one
    // that states exactly these numbers.
    const double slopes[2] = {hasSlope ? slope : 1.0, other.hasSlope ? other.slope : 1.0};
    const double intercepts[2] = {hasIntercept ? intercept : 0.0, other.hasIntercept ? other.intercept : 0.0};
    if (apart(slopes[0], slopes[1]) || apart(intercepts[0], intercepts[1])) {
        std::ostringstream s;
        s << "Rescale Slope and Intercept (" << slopes[0] << " and " << intercepts[0] << ", " << slopes[1] << " and "
          << intercepts[1] << ")";
        return s.str();
    }
    return std::string();
}

// The answer is all or nothing: one position for each frame in frame order, or an empty list. A
// list with gaps would shift the later frames against their samples, and callers use the size to
// decide whether the frames can be placed by it.
std::vector<std::array<double, 3>> tovikDicomProcessor::framePositions(const gdcm::DataSet& dataSet)
{
    // Per-frame Functional Groups: each frame's Plane Position (Patient).
    std::vector<std::array<double, 3>> positions;
    if (!dataSet.FindDataElement(perFrameGroupsTag))
        return positions;
    const gdcm::SmartPointer<gdcm::SequenceOfItems> frames = dataSet.GetDataElement(perFrameGroupsTag).GetValueAsSQ();
    if (!frames)
        return positions;
    for (gdcm::SequenceOfItems::SizeType i = 1; i <= frames->GetNumberOfItems(); ++i) {
        double position[3];
        // One frame without a position discards those already gathered. readFileIntoVolume then
        // falls back to the spacing GDCM gives.
        if (!firstItemPosition(frames->GetItem(i).GetNestedDataSet(), planePositionTag, position))
            return {};
        positions.push_back({position[0], position[1], position[2]});
    }
    return positions;
}

// Classifies the path and opens nothing. A scalarType of -1 stands for no pixel format read yet;
// it equals none of the four types that convertPixelData takes, so conversion is refused until
// readPixelFormat has run.
tovikDicomProcessor::tovikDicomProcessor(const std::string& path)
    : scalarType(-1), path(path), isDirectory(gdcm::System::FileIsDirectory(path.c_str())), processed(false)
{
}

tovikDicomProcessor::~tovikDicomProcessor()
{
    // The qualified name binds the call to this class's version, the one that can still run once
    // the parts of a derived object are gone.
    tovikDicomProcessor::releaseResources();
}

void tovikDicomProcessor::releaseResources()
{
    // The handle owns the reader, and its file, data set and image pointers lead into it, so a
    // reference taken from them dangles after this call. Text needed for an error has to be built
    // or copied first; currentFile falls back to `path` from here on.
    handle.reset();
}

// Opens `file` and makes it the current one for the methods that work on `handle`. A failed read
// throws and leaves no handle behind.
void tovikDicomProcessor::createGDCMDicomReader(const std::string& file)
{
    // Dropping the previous file first means that two files' data are not held together while a
    // series is read, and that a failed read cannot leave the old file in place as the current
    // one.
    handle.reset();
    std::unique_ptr<gdcm::ImageReader> reader;
    bool pixelDataComplete = true;
    // A reader adopted earlier saves a second parse, but only for the very same path text. The
    // completeness flag keeps its starting value of true for it, so a caller of adoptReading
    // vouches for whole Pixel Data.
    if (adoptedReader && adoptedFile == file) {
        reader = std::move(adoptedReader);
    } else {
        reader = std::make_unique<gdcm::ImageReader>();
        std::string problem;
        if (!tovikReadDicomImageSafely(file, *reader, pixelDataComplete, problem))
            throw std::runtime_error("tovikDicomProcessor::createGDCMDicomReader -> Failed to read: " + file + " ("
                                     + problem + ")");
    }
    // An adopted reader counts for the next open alone: one meant for another file is dropped here
    // rather than kept in memory.
    adoptedReader.reset();
    auto next = std::make_unique<GDCMReaderHandle>();
    // These pointers lead into the reader object on the heap. Moving the unique_ptr below passes
    // on its ownership without moving the object, so they stay valid as long as the handle does.
    next->file = &reader->GetFile();
    next->dataSet = &reader->GetFile().GetDataSet();
    next->image = &reader->GetImage();
    next->pixelDataComplete = pixelDataComplete;
    next->fileName = file;
    next->reader = std::move(reader);
    // The handle is installed only once it is filled in, so other methods see a complete one or
    // none.
    handle = std::move(next);
}

// Takes ownership of a reader that has already parsed `file`. Nothing is checked here; the next
// createGDCMDicomReader uses it if the names match and discards it otherwise.
void tovikDicomProcessor::adoptReading(const std::string& file, std::unique_ptr<gdcm::ImageReader> reader)
{
    adoptedFile = file;
    adoptedReader = std::move(reader);
}

bool tovikDicomProcessor::validateMediaStorageIsImage(const gdcm::ImageReader& reader)
{
    gdcm::MediaStorage storage;
    // Two kinds of failure are kept apart: a storage class that GDCM does not know throws, while a
    // known one that is no image, such as a structured report, returns false and leaves the
    // refusal to the caller.
    if (!storage.SetFromFile(reader.GetFile()) || storage.IsUndefined())
        throw std::runtime_error("tovikDicomProcessor::validateMediaStorageIsImage -> Unknown MediaStorage!");
    return gdcm::MediaStorage::IsImage(storage);
}

// Runs the whole import once. Both branches leave a filled acquisition, after which the notes are
// handed over and finishImport is called; an exception anywhere leaves `processed` as it was.
void tovikDicomProcessor::processDicomImage()
{
    if (isDirectory) {
        std::cout << "The directory " << path << " is being processed..." << std::endl;
        createAcquisition();
        processDicomDirectory();
    } else {
        std::cout << "The file " << path << " is being processed..." << std::endl;
        // The reader comes before the check and before processFile, since both need a current
        // handle.
        createGDCMDicomReader(path);
        if (!validateMediaStorageIsImage(*handle->reader)) {
            releaseResources();
            throw std::runtime_error("tovikDicomProcessor::processDicomImage -> validateMediaStorageIsImage failed!");
        }
        createAcquisition();
        processFile();
    }
    // Decided here and not in readPixelSpacing, which merely remembers the file: stackSlices may
    // later have derived the true distance from the positions, and then the assumed 1 mm is no
    // longer in use.
    if (!assumedDepthFile.empty() && !spacedByPositions)
        addNote("Neither Slice Thickness nor Spacing Between Slices is given (" + assumedDepthFile
                + "): the slices are shown 1 mm deep, a depth the file does not give.");
    // usableSlope gathers these names during the reading, so that many files give one note. With
    // three names the text gives the first and adds "(and of 2 other files)".
    if (!zeroSlopeFiles.empty()) {
        const std::size_t others = zeroSlopeFiles.size() - 1;
        addNote("The Rescale Slope of " + *zeroSlopeFiles.begin()
                + (others ? " (and of " + std::to_string(others) + (others == 1 ? " other file)" : " other files)")
                          : std::string())
                + " is 0; it was read as 1 (value = stored value + Rescale Intercept).");
    }
    // The notes are handed over after the last step that can add one; a note added later would not
    // reach the acquisition.
    getAcquisition()->importNotes = notes;
    // The conversion's range holds through the reorientation, which only
    // moves samples.
    if (haveSampleRange)
        getAcquisition()->finishImport(sampleRange[0], sampleRange[1]);
    else
        getAcquisition()->finishImport();
    // Set as the last step, so it stands for an import that ran to its end.
    processed = true;
}

// Reads the chosen series of a folder into `acquisition`. The order matters: refusals that need no
// more than the scan's result come first, then the files are read and stacked, then notes tell
// what was left out, and finally the depth is set and the samples are moved out.
void tovikDicomProcessor::processDirectory(tovikAcquisition* acquisition)
{
    static const char* where = "tovikDicomProcessor::processDirectory -> ";
    // A series given through useSeries spares a second scan of the folder.
    const tovikDicomSeries series = knownSeries ? *knownSeries : findDicomSeries(path);
    publishImportProgress(progressReceiver, "loading all files in current directory: " + path, 0.0f);
    std::cout << "There are " << series.seriesFound << " different volume data" << std::endl;
    if (series.seriesFound == 0)
        throw std::runtime_error(std::string(where) + "No image series was found in the directory " + path + "!");
    refuseUnreadableFiles(series, path, "tovikDicomProcessor::processDirectory");
    refuseDifferingImages(series, path, "tovikDicomProcessor::processDirectory");
    std::cout << "Serie: " << series.seriesUID << std::endl;

    std::cout << "Sorter:" << std::endl;
    std::cout << "number of files:" << series.filesListed << std::endl;

    // A series of a folder of several is named in any refusal: the user
    // may not know which one was read.
    if (series.seriesFound > 1)
        chosenSeries = series.chosen.words();
    // When the folder holds several series, a refusal from either call gets a sentence naming the
    // one that was read. With a single series the exception passes on unchanged, and so does one
    // that is not a runtime_error.
    try {
        refuseSeveralVolumes(series);
        readSeriesFiles(acquisition, series);
    } catch (const std::runtime_error& error) {
        if (series.seriesFound < 2 || chosenSeries.empty())
            throw;
        throw std::runtime_error(std::string(error.what()) + " The folder holds " + std::to_string(series.seriesFound)
                                 + " series; the one read was " + chosenSeries
                                 + ": put the series wanted in a folder of its own and open that.");
    }
    // Damaged files do not stop the import here, but the user is told. The first is named with its
    // problem and the rest are counted: three files give the name and "and 2 others".
    if (!series.passedOver.empty()) {
        const auto& [file, problem] = series.passedOver.front();
        const std::size_t others = series.passedOver.size() - 1;
        addNote("The damaged file " + file + " (" + problem + ")"
                + (others ? " and " + std::to_string(others) + (others == 1 ? " other" : " others") : std::string())
                + " could not be read and " + (others ? "were" : "was")
                + " left out; a slice of this series may be missing.");
    }
    // One pair is given as an example of the copies; the count covers them all, and the words
    // follow it in number.
    if (!series.copies.empty()) {
        const auto& [copy, original] = series.copies.front();
        const std::size_t copies = series.copies.size();
        addNote(std::to_string(copies)
                + (copies == 1 ? " file is a copy of another file" : " files are copies of other files")
                + " of the series (the same image: SOP Instance UID, position and pixels), such as " + copy
                + " (a copy of " + original + "); " + (copies == 1 ? "it was" : "they were")
                + " left out, each image read once.");
    }
    if (series.sharingUID > 0)
        addNote(std::to_string(series.sharingUID)
                + " files of the series share their SOP Instance UID with another file at another position, "
                  "though the UID names one image; they were read as the slices their positions give.");
    if (series.seriesFound > 1) {
        // The folder's other series are not shown: which one is, and which
        // others there are, is said, one series a line.
        std::vector<const tovikDicomSeriesSummary*> others;
        for (const tovikDicomSeriesSummary& s : series.summaries)
            if (s.uid != series.seriesUID)
                others.push_back(&s);
        // In the order of their numbers, as the scanner's list shows them.
        auto numberOf = [](const tovikDicomSeriesSummary* s) {
            int number = 0;
            return tovikDicomElement::parseInteger(s->number, number) ? double(number)
                                                                      : std::numeric_limits<double>::infinity();
        };
        // Compared as numbers, so series 9 comes before series 10, which a text comparison would
        // turn round. A number that does not parse counts as infinity and goes last, and the
        // stable sort leaves such series in the order of the scan.
        std::stable_sort(others.begin(), others.end(),
                         [&](const auto* a, const auto* b) { return numberOf(a) < numberOf(b); });
        std::string note = "The folder holds " + std::to_string(series.seriesFound) + " series; opened "
            + series.chosen.words() + ". Not opened:";
        for (const tovikDicomSeriesSummary* s : others)
            note += "\n    " + s->words();
        addNote(note);
    }
    // The depth follows from what the store holds: at 512 x 512 a slice has 262144 samples, so
    // 52428800 samples are 200 slices. This holds after a resampling too, because stackSlices
    // changes the width and height together with the samples.
    const std::size_t sliceSamples = std::size_t(acquisition->getDimensions(0)) * acquisition->getDimensions(1);
    acquisition->setDimensions(2, static_cast<std::uint16_t>(samples.size() / sliceSamples));
    // Comes last because it empties the store, from which the depth above is counted.
    storeSamples(acquisition);
}

// Reads the files in the order of `series.files`, appending each one's samples to the store, and
// returns how many were taken. The first accepted file sets the reference for orientation,
// attributes and layout. Each later file is compared with it before its samples are added, so a
// mismatch ends the import instead of entering the volume.
std::size_t tovikDicomProcessor::readSeriesFiles(tovikAcquisition* acquisition, const tovikDicomSeries& series)
{
    static const char* where = "tovikDicomProcessor::processDirectory -> ";
    double firstOrientation[6] = {0, 0, 0, 0, 0, 0};
    bool haveFirstOrientation = false;
    std::vector<std::array<double, 3>> positions;
    std::vector<std::string> names;
    std::size_t accepted = 0;
    std::size_t samplesPerFile = 0;
    const std::vector<std::string>& files = series.files;
    // Has to be set before the first file is processed: convertPixelData reserves room for this
    // many files, and readFileIntoVolume places frames one by one only when it is 1.
    expectedFiles = files.size();
    for (const std::string& name : files) {
        createGDCMDicomReader(name);
        const gdcm::DataSet& dataSet = *handle->dataSet;
        if (!validateMediaStorageIsImage(*handle->reader)) {
            releaseResources();
            throw std::runtime_error(std::string(where) + "validateMediaStorageIsImage failed!");
        }
        if (!checkModality() && dataSet.FindDataElement(modalityTag)) {
            // The modality is copied into a string before the release, because `dataSet` refers
            // into the reader that the release destroys.
            const std::string modality = firstValue(dataSet, modalityTag);
            releaseResources();
            throw std::runtime_error(std::string(where) + "A file of modality " + modality
                                     + " was found in this directory!");
        }
        // The file may have changed since the scan.
        if (tovikDicomElement::stripPadding(rawText(dataSet, seriesInstanceUIDTag)) != series.seriesUID)
            continue;

        // The zeros remain just for a series of one file. With more files a missing position is
        // refused below, and for a single file the list of positions goes unused, as stackSlices
        // runs from two accepted files on.
        double position[3] = {0, 0, 0};
        const bool havePosition = imagePosition(dataSet, position);
        double orientation[6] = {0, 0, 0, 0, 0, 0};
        const bool haveOrientation = imageOrientation(dataSet, orientation);
        // The first accepted file, not simply the first one listed, sets the reference, since a
        // file whose series UID no longer matches is passed over without being counted.
        if (accepted == 0) {
            haveFirstOrientation = haveOrientation;
            std::copy(orientation, orientation + 6, firstOrientation);
        } else if (haveFirstOrientation && haveOrientation) {
            // Every file is stacked on the first file's grid: a file turned
            // another way would be shown where it is not.
            for (int i = 0; i < 6; ++i)
                if (!(std::fabs(orientation[i] - firstOrientation[i]) <= 1e-3)) {
                    // The test is written as "not within the tolerance", so a cosine that is not a
                    // number is refused as well: each comparison with NaN is false. For a small
                    // turn, 0.001 is about 0.06 degrees.
                    releaseResources();
                    throw std::runtime_error(std::string(where) + "The files of the series in " + path
                                             + " are not all oriented alike (" + name
                                             + "); they do not form one volume!");
                }
        }
        // Only its position places a slice among the others.
        if (files.size() > 1 && !havePosition && framePositions(dataSet).size() > 1) {
            // An enhanced file holds a whole volume, its frames placed one by
            // one: files of that kind are not slices of one stack.
            releaseResources();
            throw std::runtime_error(std::string(where) + "The series in " + path + " is held in "
                                     + std::to_string(files.size()) + " multi-frame (enhanced) files such as " + name
                                     + ", each a volume of its own; open one of them with Open File!");
        }
        // Tested after the enhanced case above, whose files lack a top-level position too and
        // would otherwise get this less helpful text.
        if (files.size() > 1 && !havePosition) {
            releaseResources();
            throw std::runtime_error(std::string(where) + "The file " + name + " of the series in " + path
                                     + " has no Image Position (Patient); its slice can't be placed in the stack!");
        }
        // Attributes only the first file gives the volume: a later file that
        // differs would be shown at another size or with other values.
        const SliceAttributes attributes = sliceAttributes(dataSet, name);
        if (accepted == 0) {
            firstAttributes = attributes;
        } else {
            // `names` has at least one entry here, as this branch runs once a file has been
            // accepted; its first name is the file the attributes were taken from.
            const std::string differs = firstAttributes.difference(attributes, acquisition->type != PET_ACQUISITION);
            if (!differs.empty()) {
                releaseResources();
                throw std::runtime_error(std::string(where) + "The files " + names.front() + " and " + name
                                         + " of the series in " + path + " differ in their " + differs
                                         + "; they do not form one volume!");
            }
        }
        // The first file goes through processFile, which sets up the volume as well as the
        // samples. For later files only the pixel data is processed, so the geometry stays that of
        // the first.
        if (accepted == 0) {
            processFile();
            samplesPerFile = samples.size();
        } else {
            // Tested before anything is appended. The first part keeps the division from a zero,
            // the second limits the voxels, and the third counts the files with this one included:
            // with 262144 samples per file, a store of 65535 files refuses the next, since the
            // quotient would be 65536.
            if (samplesPerFile == 0 || samples.size() + samplesPerFile > maxSampleCount
                || (samples.size() + samplesPerFile) / samplesPerFile > 65535) {
                releaseResources();
                throw std::runtime_error(std::string(where) + "The series in " + path
                                         + " holds more samples than the largest volume read ("
                                         + std::to_string(maxSampleCount) + " voxels, 65535 slices)!");
            }
            std::uint32_t bytes = 0;
            if (!processPixelData(bytes)) {
                releaseResources();
                throw std::runtime_error(std::string(where) + "Can't process the Pixel Data of " + name + ": "
                                         + pixelProblem + "!");
            }
        }
        // Position and name are added after the samples went in, so entry k of both lists belongs
        // to the k-th block of samples. stackSlices relies on that match.
        positions.push_back({position[0], position[1], position[2]});
        names.push_back(name);
        ++accepted;
        // Counts accepted files against all those listed, so the fraction ends below 1 when some
        // were passed over.
        publishImportProgress(progressReceiver, name, static_cast<float>(accepted) / static_cast<float>(files.size()));
    }
    if (accepted == 0)
        throw std::runtime_error(std::string(where) + "No image series was found in the directory " + path + "!");
    // A single file keeps the slice depth that readPixelSpacing chose, as there is no neighbour to
    // measure a distance to.
    if (accepted > 1)
        stackSlices(acquisition, positions, names, false);
    return accepted;
}

// Describes the slices missing from an otherwise even series, or returns an empty string when the
// unevenness has no such simple reading and resampling may go on. Gaps of 3, 3, 6, 3 and 3 mm have
// the multiples 1, 1, 2, 1 and 1, which gives one missing slice between the third and fourth
// names, from 6 to 12 mm.
std::string tovikDicomProcessor::missingSlices(const std::vector<std::array<double, 3>>& positions,
                                               const std::vector<std::string>& names,
                                               const tovikSliceResampler::Plan& plan)
{
    // Gaps along the normal; the step is the smallest of them.
    std::vector<double> gaps;
    // Each difference is projected on the stack's normal, so a sideways offset between slices does
    // not count as distance.
    for (std::size_t k = 1; k < positions.size(); ++k) {
        double along = 0.0;
        for (int c = 0; c < 3; ++c)
            along += (positions[k][c] - positions[k - 1][c]) * plan.normal[c];
        gaps.push_back(along);
    }
    const double step = plan.smallestGap;
    // The negated test also catches a step that is not a number. A single gap has nothing to be
    // compared with.
    if (!(step > 0.0) || gaps.size() < 2)
        return std::string();
    // Each gap as a whole number of steps, 0 when it is none.
    std::vector<long> multiple;
    for (double gap : gaps) {
        // The gap may be off by a tenth of a step: with a step of 3 mm, 6.2 mm is 2.07 steps and
        // counts as 2, while 4.5 mm is 1.5 steps and gets 0, which stands for no whole multiple.
        const double m = gap / step;
        const long whole = std::lround(m);
        multiple.push_back(whole >= 1 && std::fabs(m - double(whole)) <= 0.1 ? whole : 0);
    }
    // Missing slices: an otherwise even series (every gap a whole number of
    // steps, most of them one) in which each longer gap stands alone between
    // gaps of one step.
    // Runs of longer gaps are a second slice thickness, resampled as such.
    // Mostly gaps of one step, or there is no step to miss slices of (a
    // handful of slices far apart).
    const std::size_t steps = std::size_t(std::count(multiple.begin(), multiple.end(), 1L));
    // At least three gaps, and more than half of them, have to be one step long. Three out of five
    // pass, since 6 > 5; three out of six do not, since 6 is not above 6.
    if (steps < 3 || 2 * steps <= gaps.size())
        return std::string();
    std::ostringstream found;
    std::size_t count = 0;
    for (std::size_t g = 0; g < gaps.size(); ++g) {
        // One gap that is no whole number of steps means that the spacing itself varies, so the
        // series is left to the resampling.
        if (multiple[g] == 0)
            return std::string();
        if (multiple[g] == 1)
            continue;
        // Two longer gaps side by side point to a second slice thickness rather than a lost slice:
        // gaps of 3, 3, 3, 3, 6 and 6 mm end here with an empty answer.
        if ((g > 0 && multiple[g - 1] != 1) || (g + 1 < gaps.size() && multiple[g + 1] != 1))
            return std::string();
        double along = 0.0;
        for (std::size_t k = 0; k < g; ++k)
            along += gaps[k];
        found.precision(4);
        // A gap of n steps has room for n - 1 slices, hence the "- 1" and the singular for a
        // multiple of 2.
        found << (count++ ? "; " : "") << multiple[g] - 1 << (multiple[g] == 2 ? " slice" : " slices")
              << " missing between " << names[g] << " and " << names[g + 1] << " (" << along << " to "
              << along + gaps[g] << " mm from the first slice, in steps of " << step << " mm)";
    }
    return found.str();
}

// Turns samples laid one after another into a volume with one slice distance. An even stack keeps
// its samples and gets its measured step, an uneven one is resampled, and anything else throws.
// The acquisition must already hold the directions, spacing and size of the first file, as the
// description of the stack is taken from it.
void tovikDicomProcessor::stackSlices(tovikAcquisition* acquisition,
                                      const std::vector<std::array<double, 3>>& positions,
                                      const std::vector<std::string>& names, bool framesOfOneFile)
{
    static const char* where = "tovikDicomProcessor::processDirectory -> ";
    tovikSliceResampler::Stack stack;
    for (std::uint16_t c = 0; c < 3; ++c) {
        stack.row[c] = acquisition->getDirCos(0, c);
        stack.column[c] = acquisition->getDirCos(1, c);
    }
    stack.spacing[0] = acquisition->getPixelSpacing(0);
    stack.spacing[1] = acquisition->getPixelSpacing(1);
    stack.columns = acquisition->getDimensions(0);
    stack.rows = acquisition->getDimensions(1);
    stack.positions = positions;
    const tovikSliceResampler::Plan plan = tovikSliceResampler::plan(stack, maxSampleCount);

    // Several frames per file: the files' positions do not place the frames.
    const bool multiFrame = firstLayout.frames > 1 && !framesOfOneFile;
    // The frames of one file: that file is named, also when it was found in
    // a folder.
    const std::string source = framesOfOneFile ? "the file " + currentFile() : "the series in " + path;
    const std::string Source = framesOfOneFile ? "The file " + currentFile() : "The series in " + path;
    std::string missing;
    std::ostringstream reason;
    // The switch below gathers the reason for a refusal in this stream and does not throw itself,
    // so the later test for repeated positions can still replace the text with a more telling one.
    reason << where;
    switch (plan.verdict) {
    case tovikSliceResampler::Verdict::Even:
        // The slices stay as they are; the third direction row points along
        // increasing slice index.
        if (plan.step > 0.0) {
            // Without a positive step, the spacing and the third direction stay as the file gave
            // them, and so does the note about an assumed depth.
            spacedByPositions = true;
            acquisition->setPixelSpacing(2, plan.step);
            double along = 0.0;
            for (std::uint16_t c = 0; c < 3; ++c)
                along += plan.normal[c] * acquisition->getDirCos(2, c);
            // The cross product of row and column may run against the order of the slices. Then
            // the third row is turned, so that slice index times spacing leads to the slice's real
            // place; subtracting from 0.0 avoids negative zeros, which a plain minus would make.
            if (along < 0.0)
                for (std::uint16_t c = 0; c < 3; ++c)
                    acquisition->setDirCos(2, c, 0.0 - acquisition->getDirCos(2, c));
        }
        return;
    case tovikSliceResampler::Verdict::Resampled:
        // An uneven stack that merely lacks slices is refused rather than resampled, since
        // interpolation would fill the hole with invented planes. The multi-frame text is used
        // when no slice was found missing.
        missing = missingSlices(positions, names, plan);
        if (!missing.empty())
            reason << Source << " misses slices: " << missing << "; a series with missing slices is not read!";
        else if (multiFrame)
            reason << "The multi-frame files of the series in " << path << " do not form one evenly spaced stack!";
        break;
    case tovikSliceResampler::Verdict::SamePosition:
        reason << "The files " << names[plan.slice - 1] << " and " << names[plan.slice] << " of " << source
               << " lie at the same position; they do not form one stack!";
        break;
    case tovikSliceResampler::Verdict::Reversed:
        reason << "The slices of " << source << " do not form one stack: " << names[plan.slice] << " lies "
               << plan.along << " mm from the first slice along its normal, behind the slice before it!";
        break;
    case tovikSliceResampler::Verdict::OffStack:
        reason << "The slices of " << source << " do not form one stack: " << names[plan.slice] << " lies "
               << plan.along << " mm from the first slice along its normal and " << plan.beside
               << " mm beside it, off the line the other slices follow!";
        break;
    case tovikSliceResampler::Verdict::TooLarge:
        reason << Source << " resampled onto one grid would be " << plan.width << " x " << plan.height << " x "
               << plan.depth << " samples, beyond the size limits!";
        break;
    }
    // One combination passes this test and goes on to the resampling: the verdict Resampled, one
    // frame per file or the frames of one file, and no missing slice. All others end in the
    // exception below.
    if (plan.verdict != tovikSliceResampler::Verdict::Resampled || multiFrame || !missing.empty()) {
        // Files that repeat the same positions, in whatever order they were
        // sorted (by trigger time, volume after volume), are several volumes.
        std::array<double, 3> normal{acquisition->getDirCos(2, 0), acquisition->getDirCos(2, 1),
                                     acquisition->getDirCos(2, 2)};
        // The normal is brought to unit length so that distances along it are in millimetres. A
        // zero length, from parallel or empty direction rows, skips both the division and the
        // count of volumes.
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        if (length > 0.0)
            for (double& c : normal)
                c /= length;
        const std::size_t volumes = length > 0.0 ? volumesAtSamePositions(positions, normal) : 0;
        if (volumes > 1 && positions.size() >= 2 * volumes) {
            const std::size_t slices = positions.size() / volumes;
            // Clears the text gathered so far, which blamed single slices; that the series holds
            // several volumes is the cause behind it, and the prefix is written anew.
            reason.str(std::string());
            if (framesOfOneFile) {
                // Reads the data set of the current handle, so it has to run before the release
                // below.
                const std::string kinds = frameKinds(*handle->dataSet);
                reason << where << Source << " holds " << volumes << " volumes of " << slices
                       << (slices == 1 ? " frame" : " frames") << " each at the same positions ("
                       << (kinds.empty() ? "a time series or a diffusion series" : kinds)
                       << "); one 3-D volume is read at a time, and the volumes of one file are not taken apart: "
                          "export one volume from the scanner or archive as a series of its own, or convert the "
                          "file into single-frame files and open the files of one volume as a folder!";
            } else {
                reason << where << Source << " holds " << volumes << " volumes of " << slices
                       << (slices == 1 ? " slice" : " slices") << " each at the same positions (a time series or a "
                       << "diffusion series); one 3-D volume is read at a time: put the files of one volume in a "
                          "folder of their own and open that folder!";
            }
        }
        // Released after the text is complete, because the names and kinds of frames in it come
        // from the handle.
        releaseResources();
        throw std::runtime_error(reason.str());
    }

    // The resampling holds the kept samples and the resampled ones as 32-bit
    // numbers; the kept samples (2 bytes each) are held already.
    const std::uint64_t held = samples.size();
    // The peak is the larger of two moments: the 16-bit samples with their 32-bit copy (2 + 4
    // bytes each), or that copy with the 32-bit result. For 10 million kept and 12 million planned
    // samples these are 60 and 88 million bytes, so 88 counts. The 2 bytes a sample already in
    // memory are then taken off, as they need no new room.
    const std::uint64_t planned = std::uint64_t(plan.width) * plan.height * plan.depth;
    tovikStudyMemory::requireRoom(
        tovikStudyMemory::neededBytes(planned, std::max(6 * held, 4 * held + 4 * planned)) - 2 * held,
        "at the peak of its open: the samples of " + std::to_string(plan.width) + " x " + std::to_string(plan.height)
            + " x " + std::to_string(plan.depth)
            + " voxels resampled from a 32-bit copy of the series, their equalised copy and their texture");
    tovikStagedSamples resampled(plan.width * plan.height * plan.depth);
    // The pointer leads into the store's own 32-bit copy, so the store must not be changed until
    // the resampling is done; `replace` follows it for that reason.
    const std::int32_t* kept = samples.widen().data();
    tovikSliceResampler::resample(plan, stack.columns, stack.rows, kept, samples.lowest(), resampled.data());
    samples.replace(std::move(resampled));
    // Size, spacing, origin and directions change together with the samples. processDirectory
    // divides the number of samples by this width and height to find the depth, so an old size
    // would give a wrong count of slices.
    acquisition->setDimensions(0, static_cast<std::uint16_t>(plan.width));
    acquisition->setDimensions(1, static_cast<std::uint16_t>(plan.height));
    acquisition->setDimensions(2, static_cast<std::uint16_t>(plan.depth));
    acquisition->setPixelSpacing(2, plan.step);
    spacedByPositions = true;
    for (std::uint16_t c = 0; c < 3; ++c) {
        acquisition->setOrigin(c, plan.origin[c]);
        acquisition->setDirCos(0, c, plan.rowDirection[c] + 0.0);
        acquisition->setDirCos(1, c, plan.columnDirection[c] + 0.0);
        acquisition->setDirCos(2, c, plan.normal[c] + 0.0);
    }
    std::cout << where << path << ": " << plan.note() << std::endl;
    std::ostringstream note;
    note.precision(3);
    note << "The " << positions.size() << (framesOfOneFile ? " frames" : " slices") << " were resampled onto "
         << plan.depth << " planes " << plan.step << " mm apart (" << plan.note() << ").";
    addNote(note.str());
}

// Returns quietly whenever the headers do not prove that there are several volumes; the checks in
// readSeriesFiles and stackSlices still follow. The smallest case looked at is four files, two
// volumes of two slices.
void tovikDicomProcessor::refuseSeveralVolumes(const tovikDicomSeries& series)
{
    // From the headers, before any pixel data is read: the files' rescales
    // or sizes may differ as well, but what the user must know is that the
    // series is several volumes.
    if (series.files.size() < 4 || series.positions.size() != series.files.size())
        return;
    const std::vector<double>& o = series.orientations.front();
    if (o.size() != 6)
        return;
    std::vector<std::array<double, 3>> positions;
    for (const std::vector<double>& p : series.positions) {
        if (p.size() != 3)
            return;
        positions.push_back({p[0], p[1], p[2]});
    }
    // Files turned differently are no repeated stack. They are left to readSeriesFiles, which
    // names the file that is turned.
    for (const std::vector<double>& other : series.orientations)
        if (other.size() != 6 || !std::equal(o.begin(), o.end(), other.begin(), [](double a, double b) {
                return std::fabs(a - b) <= 1e-3;
            }))
            return;
    // The cross product of the row and column directions. For unit vectors at right angles its
    // length is 1, so a length of 0.5 or less, or one that is not a number, means directions that
    // give no dependable normal.
    std::array<double, 3> normal{o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!(length > 0.5))
        return;
    for (double& c : normal)
        c /= length;
    const std::size_t volumes = volumesAtSamePositions(positions, normal);
    // At least two volumes of at least two slices are needed. With 120 files and 30 volumes the
    // division below gives 4 slices each.
    if (volumes < 2 || positions.size() < 2 * volumes)
        return;
    const std::size_t slices = positions.size() / volumes;
    // The echo numbers and image types may tell what sets the volumes apart; when they give no
    // words, the text falls back to a time or diffusion series.
    const std::string kinds = volumeKinds(series.echoNumbers, series.imageTypes);
    throw std::runtime_error("tovikDicomProcessor::processDirectory -> The series in " + path + " holds "
                             + std::to_string(volumes) + " volumes of " + std::to_string(slices)
                             + (slices == 1 ? " slice" : " slices") + " each at the same positions ("
                             + (kinds.empty() ? std::string("a time series or a diffusion series") : kinds)
                             + "); one 3-D volume is read at a time: put the files of one volume in a folder of "
                               "their own and open that folder!");
}

// Lists the echo time and frame type of each frame and lets volumeKinds put the differences into
// words. The result is empty when the file has no per-frame groups, and the caller then uses a
// general phrase.
std::string tovikDicomProcessor::frameKinds(const gdcm::DataSet& dataSet)
{
    // Per frame: the Frame Type (MR Image Frame Type Sequence) and the echo
    // time (MR Echo Sequence), where the file gives them.
    static const gdcm::Tag frameTypeSequence(0x0018, 0x9226), frameType(0x0008, 0x9007);
    static const gdcm::Tag echoSequence(0x0018, 0x9114), echoTime(0x0018, 0x9082);
    std::vector<std::string> echoes, types;
    if (!dataSet.FindDataElement(perFrameGroupsTag))
        return std::string();
    const gdcm::SmartPointer<gdcm::SequenceOfItems> frames = dataSet.GetDataElement(perFrameGroupsTag).GetValueAsSQ();
    if (!frames)
        return std::string();
    // Reads one text from the first item of a nested sequence. A missing sequence, item or value
    // gives an empty string instead of skipping the frame, so both lists keep one entry per frame
    // and their indices stay matched.
    auto nested = [](const gdcm::DataSet& item, const gdcm::Tag& sequence, const gdcm::Tag& tag) {
        if (!item.FindDataElement(sequence))
            return std::string();
        const gdcm::SmartPointer<gdcm::SequenceOfItems> inner = item.GetDataElement(sequence).GetValueAsSQ();
        if (!inner || inner->GetNumberOfItems() < 1)
            return std::string();
        return tovikDicomElement::stripPadding(rawText(inner->GetItem(1).GetNestedDataSet(), tag));
    };
    for (gdcm::SequenceOfItems::SizeType i = 1; i <= frames->GetNumberOfItems(); ++i) {
        const gdcm::DataSet& item = frames->GetItem(i).GetNestedDataSet();
        types.push_back(nested(item, frameTypeSequence, frameType));
        echoes.push_back(nested(item, echoSequence, echoTime));
    }
    return volumeKinds(echoes, types);
}

// Keeps a copy, so the caller's series need not outlive the call. It has to come before
// processDirectory, which scans the folder when no series was given.
void tovikDicomProcessor::useSeries(const tovikDicomSeries& series)
{
    knownSeries = std::make_unique<tovikDicomSeries>(series);
}

bool tovikDicomProcessor::sortFunc(const gdcm::DataSet& first, const gdcm::DataSet& second)
{
    return sortFunc(sliceOrderKeys(first), sliceOrderKeys(second));
}

// Reads the sort keys of one data set into plain numbers, so that comparing two files needs no
// parsing. Each key has a flag, as a missing value must not be taken for a 0 that sorts to the
// front.
tovikDicomProcessor::SliceOrderKeys tovikDicomProcessor::sliceOrderKeys(const gdcm::DataSet& dataSet)
{
    SliceOrderKeys keys;
    keys.hasTriggerTime = hasValue(dataSet, triggerTimeTag);
    if (keys.hasTriggerTime)
        keys.triggerTime = parseDecimal(firstValue(dataSet, triggerTimeTag));
    keys.hasPosition = imagePosition(dataSet, keys.position);
    keys.hasSliceLocation = hasValue(dataSet, sliceLocationTag);
    if (keys.hasSliceLocation)
        keys.sliceLocation = parseDecimal(firstValue(dataSet, sliceLocationTag));
    // The result of the parse serves as the flag, so an Instance Number that is malformed counts
    // the same as an absent one.
    keys.hasInstanceNumber
        = tovikDicomElement::parseInteger(firstValue(dataSet, instanceNumberTag), keys.instanceNumber);
    return keys;
}

// Answers "comes before" for a sort. A tie throws, so that files no rule can tell apart do not end
// up in an arbitrary order; a caller that can deal with ties can use compareSliceOrder, which
// returns 0 for them.
bool tovikDicomProcessor::sortFunc(const SliceOrderKeys& first, const SliceOrderKeys& second)
{
    const int order = compareSliceOrder(first, second);
    if (order == 0)
        throw std::runtime_error("tovikDicomProcessor::sortFunc -> There is no other sorting rule! ");
    return order < 0;
}

int tovikDicomProcessor::compareSliceOrder(const SliceOrderKeys& first, const SliceOrderKeys& second)
{
    // A rule is tried when both data sets hold its element with a value.
    // The position comes first: the slices of one volume are ordered along
    // the table whatever their acquisition order (interleaved trigger times
    // of an fMRI volume); the trigger time then separates files that share a
    // position (the volumes of a time series).
    auto order = [](bool before) { return before ? -1 : 1; };
    // Starts as true so that files without positions can still be ordered by trigger time.
    bool samePosition = true;
    if (first.hasPosition && second.hasPosition) {
        const double* p1 = first.position;
        const double* p2 = second.position;
        const double dx = std::fabs(static_cast<float>(p2[0] - p1[0]));
        const double dy = std::fabs(static_cast<float>(p2[1] - p1[1]));
        const double dz = std::fabs(static_cast<float>(p2[2] - p1[2]));
        const double margin = 1e-5;
        // Compares along the axis on which the two positions differ most, if it leads both others
        // by more than the margin. For (0, 5, 5) and (0, 8, 9) the differences are 0, 3 and 4, so
        // z decides and the first comes before. With two equal largest differences, such as 3 and
        // 3, no axis decides and the later rules are tried.
        if (dx - dy > margin && dx - dz > margin)
            return order(p1[0] < p2[0]);
        if (dy - dx > margin && dy - dz > margin)
            return order(p1[1] < p2[1]);
        if (dz - dx > margin && dz - dy > margin)
            return order(p1[2] < p2[2]);
        samePosition = dx <= margin && dy <= margin && dz <= margin;
    }
    // Trigger time counts only where the positions agree or are not both known. For slices at
    // different places it would follow the order of acquisition, which may be interleaved, instead
    // of the order in space.
    if (samePosition && first.hasTriggerTime && second.hasTriggerTime && first.triggerTime != second.triggerTime)
        return order(first.triggerTime < second.triggerTime);
    if (first.hasSliceLocation && second.hasSliceLocation && first.sliceLocation != second.sliceLocation)
        return order(first.sliceLocation < second.sliceLocation);
    if (first.hasInstanceNumber && second.hasInstanceNumber && first.instanceNumber != second.instanceNumber)
        return order(first.instanceNumber < second.instanceNumber);
    // Zero means that no rule separated the two.
    return 0;
}

// Puts the parts of a year-first text in day, month, year order: "ABCDEFGH" gives "GH/EF/ABCD".
// The size tests are needed because substr throws when its start lies past the end; a text of just
// four characters leaves day and month empty and gives "//ABCD".
std::string tovikDicomProcessor::formatBirthDate(const std::string& date)
{
    const std::string year = date.substr(0, 4);
    const std::string month = date.size() >= 4 ? date.substr(4, 2) : std::string();
    const std::string day = date.size() >= 6 ? date.substr(6, 2) : std::string();
    return day + "/" + month + "/" + year;
}

void tovikDicomProcessor::readDescriptions(tovikAcquisition* acquisition)
{
    const gdcm::DataSet& dataSet = *handle->dataSet;
    // Absent elements leave the acquisition's fields as they were. The contrast is added to the
    // modality alone, after a hyphen, so it is skipped when there is no modality to add it to.
    if (dataSet.FindDataElement(modalityTag)) {
        acquisition->modality = firstValue(dataSet, modalityTag);
        if (dataSet.FindDataElement(acquisitionContrastTag))
            acquisition->modality += "-" + firstValue(dataSet, acquisitionContrastTag);
    }
    if (dataSet.FindDataElement(institutionNameTag))
        acquisition->setInstitutionName(firstValue(dataSet, institutionNameTag));
    if (dataSet.FindDataElement(manufacturerModelNameTag))
        acquisition->setManufacturerModelName(firstValue(dataSet, manufacturerModelNameTag));
    if (dataSet.FindDataElement(seriesDescriptionTag))
        acquisition->setSeriesDescription(firstValue(dataSet, seriesDescriptionTag));
    if (dataSet.FindDataElement(patientIDTag))
        acquisition->setPatientID(firstValue(dataSet, patientIDTag));
    const std::string birthDate = firstValue(dataSet, patientBirthDateTag);
    if (!birthDate.empty())
        acquisition->setPatientBirthDate(formatBirthDate(birthDate));
    if (dataSet.FindDataElement(studyDescriptionTag))
        acquisition->setStudyDescription(firstValue(dataSet, studyDescriptionTag));
}

void tovikDicomProcessor::printDicomInfo()
{
    const gdcm::DataSet& dataSet = *handle->dataSet;
    const gdcm::Image& image = *handle->image;
    std::cout << "************************* Dicom Info *************************" << std::endl;
    if (dataSet.FindDataElement(acquisitionContrastTag))
        std::cout << "Acquisition Contrast: " << firstValue(dataSet, acquisitionContrastTag) << std::endl;
    if (dataSet.FindDataElement(seriesDescriptionTag))
        std::cout << "Serie Description: " << firstValue(dataSet, seriesDescriptionTag) << std::endl;
    if (dataSet.FindDataElement(modalityTag))
        std::cout << "Modality Name: " << firstValue(dataSet, modalityTag) << std::endl;
    if (dataSet.FindDataElement(patientNameTag))
        std::cout << "Patient Name: " << firstValue(dataSet, patientNameTag) << std::endl;
    if (dataSet.FindDataElement(patientIDTag))
        std::cout << "Patient Code: " << firstValue(dataSet, patientIDTag) << std::endl;
    if (hasValue(dataSet, sliceLocationTag))
        std::cout << "Location :  " << static_cast<float>(parseDecimal(rawText(dataSet, sliceLocationTag)))
                  << std::endl;
    const gdcm::PixelFormat& format = image.GetPixelFormat();
    std::cout << "Number Of Dimensions: " << image.GetNumberOfDimensions() << std::endl;
    std::cout << "Pixel Representation: " << (format.GetPixelRepresentation() != 0 ? 1 : 0) << std::endl;
    const char* scalarName = format.GetScalarTypeAsString();
    // GDCM's name may be a null pointer, which must not be streamed, hence the empty text in its
    // place. The number printed is the member that readPixelFormat sets, so it is -1 if that has
    // not run.
    std::cout << "Scalar Type: " << scalarType << ", " << (scalarName ? scalarName : "") << std::endl;
    const char* photometric = gdcm::PhotometricInterpretation::GetPIString(image.GetPhotometricInterpretation());
    std::cout << "PhotometricInterpretation: " << tovikDicomElement::stripPadding(photometric ? photometric : "")
              << std::endl;
    std::cout << "**************************************************************" << std::endl;
}

void tovikDicomProcessor::readDimensions(tovikAcquisition* acquisition)
{
    const gdcm::Image& image = *handle->image;
    const unsigned* dims = image.GetDimensions();
    // The sizes are cut to 16 bits here without a test: 70000 columns would become 4464.
    // frameLayoutOf looks at GDCM's own sizes and refuses any above 65535 before samples are
    // converted.
    acquisition->setDimensions(0, static_cast<std::uint16_t>(dims[0]));
    acquisition->setDimensions(1, static_cast<std::uint16_t>(dims[1]));
    // A single 2-D image is one slice deep.
    acquisition->setDimensions(2, image.GetNumberOfDimensions() == 3 ? static_cast<std::uint16_t>(dims[2]) : 1);
}

void tovikDicomProcessor::readOrigin(tovikAcquisition* acquisition)
{
    const gdcm::Image& image = *handle->image;
    double position[3];
    const double* origin = image.GetOrigin();
    // For a single 2-D image the position stated in the data set wins over GDCM's origin; a 3-D
    // image, or a file without a position, keeps GDCM's.
    if (image.GetNumberOfDimensions() == 2 && imagePosition(*handle->dataSet, position))
        origin = position;
    for (std::uint16_t i = 0; i < 3; ++i)
        acquisition->setOrigin(i, origin[i]);
}

// Sets the in-plane spacing and a slice depth that is never left at zero. A 3-D image takes all
// three numbers from GDCM where they are usable; a 2-D image takes x and y from the data set and
// its depth from the slice elements.
void tovikDicomProcessor::readPixelSpacing(tovikAcquisition* acquisition)
{
    const gdcm::Image& image = *handle->image;
    const gdcm::DataSet& dataSet = *handle->dataSet;
    const double* spacing = image.GetSpacing();
    double z = spacing[2];
    if (image.GetNumberOfDimensions() == 3) {
        acquisition->setPixelSpacing(0, spacing[0]);
        acquisition->setPixelSpacing(1, spacing[1]);
    } else {
        const std::vector<double> values = decimals(dataSet, pixelSpacingTag);
        // A spacing of 0 (or none that is a number) gives no size: assuming
        // 1 mm would show the image at a size it does not have.
        if (values.size() >= 2
            && !(std::isfinite(values[0]) && values[0] > 0.0 && std::isfinite(values[1]) && values[1] > 0.0))
            throw std::runtime_error("tovikDicomProcessor::readPixelSpacing -> The Pixel Spacing of " + currentFile()
                                     + " is " + tovikDicomElement::stripPadding(rawText(dataSet, pixelSpacingTag))
                                     + "; pixels of no size cannot be shown!");
        if (values.size() >= 2) {
            // Pixel Spacing is (between rows, between columns): y first.
            acquisition->setPixelSpacing(1, static_cast<float>(values[0]));
            // So "0.5\0.7" means rows 0.5 mm apart, the y spacing, and columns 0.7 mm apart, the x
            // spacing. Exchanging the two would distort images whose pixels are not square.
            acquisition->setPixelSpacing(0, static_cast<float>(values[1]));
        } else {
            acquisition->setPixelSpacing(0, spacing[0]);
            acquisition->setPixelSpacing(1, spacing[1]);
        }
        // One image has no neighbour to space it by: its depth is its own
        // (the folder import replaces it by the distance between slices).
        z = 0.0;
    }
    // A multi-frame file with functional groups may state its spacing inside them, so the missing
    // top-level element alone is no reason for a note there.
    if (!hasValue(dataSet, pixelSpacingTag)
        && (image.GetNumberOfDimensions() == 2
            || (!dataSet.FindDataElement(sharedGroupsTag) && !dataSet.FindDataElement(perFrameGroupsTag)))) {
        std::ostringstream note;
        note << "The series has no Pixel Spacing (" << currentFile() << "): its pixels are shown "
             << acquisition->getPixelSpacing(0) << " x " << acquisition->getPixelSpacing(1)
             << " mm, a size the file does not give.";
        addNote(note.str());
    }
    // The slice depth where the image does not space its frames: Slice
    // Thickness, else Spacing Between Slices, else 1 mm, assumed (and said).
    if (!(std::fabs(z) >= 1e-7)) {
        // The negated test above sends both 0 and a spacing that is not a number here. A negative
        // one from a 3-D image passes by with its sign kept, because readFileIntoVolume needs that
        // sign to turn the third direction.
        const double thickness = std::fabs(parseDecimal(rawText(dataSet, sliceThicknessTag)));
        const double between = std::fabs(parseDecimal(rawText(dataSet, spacingBetweenSlicesTag)));
        if (std::isfinite(thickness) && thickness >= 1e-7) {
            z = thickness;
        } else if (std::isfinite(between) && between >= 1e-7) {
            z = between;
        } else {
            z = 1.0;
            assumedDepthFile = currentFile();
        }
    }
    acquisition->setPixelSpacing(2, z);
}

void tovikDicomProcessor::readPixelFormat(tovikAcquisition* acquisition)
{
    const gdcm::PixelFormat& format = handle->image->GetPixelFormat();
    acquisition->setPixelRepresentation(format.GetPixelRepresentation() != 0 ? 1 : 0);
    acquisition->setSamplesPerPixel(format.GetSamplesPerPixel());
    acquisition->setBitsAllocated(format.GetBitsAllocated());
    acquisition->setBitsStored(format.GetBitsStored());
    acquisition->setHighBit(format.GetHighBit());
    // convertPixelData and reallocMemory both look at this member to decide whether the samples
    // are of a kind they take, so it must be set before either is called.
    scalarType = static_cast<std::int32_t>(format.GetScalarType());
}

void tovikDicomProcessor::readDirectionCosines(tovikAcquisition* acquisition)
{
    double r[6];
    // The data set's own six numbers come first, and GDCM's directions stand in when there are
    // fewer.
    const std::vector<double> values = decimals(*handle->dataSet, imageOrientationTag);
    if (values.size() >= 6)
        std::copy(values.begin(), values.begin() + 6, r);
    else
        std::copy(handle->image->GetDirectionCosines(), handle->image->GetDirectionCosines() + 6, r);
    // Adding 0.0 turns negative zeros (of "-0" texts and of the cross
    // product) into zeros.
    for (std::uint16_t i = 0; i < 3; ++i) {
        acquisition->setDirCos(0, i, r[i] + 0.0);
        acquisition->setDirCos(1, i, r[3 + i] + 0.0);
    }
    // The third row is the cross product of the first two: row (1, 0, 0) and column (0, 1, 0) give
    // (0, 0, 1). It shows the normal but not yet the order of the slices, for which stackSlices or
    // readFileIntoVolume may turn it round.
    acquisition->setDirCos(2, 0, r[1] * r[5] - r[2] * r[4] + 0.0);
    acquisition->setDirCos(2, 1, r[2] * r[3] - r[0] * r[5] + 0.0);
    acquisition->setDirCos(2, 2, r[0] * r[4] - r[1] * r[3] + 0.0);
}

// Keeps the rescale in two forms. valueRescale holds the file's own numbers in double precision
// and is what the conversion uses, while the acquisition gets a float version with its slope
// raised to at least 1. A slope of 0.5 is thus 0.5 in the first and 1 in the second.
void tovikDicomProcessor::readRescale(tovikAcquisition* acquisition)
{
    const gdcm::DataSet& dataSet = *handle->dataSet;
    double slope = 0.0;
    const char* where = "tovikDicomProcessor::readRescale";
    if (!rescaleAttribute(dataSet, rescaleSlopeTag, slope, currentFile(), where))
        slope = handle->image->GetSlope();
    // usableSlope also turns a 0 into 1 and notes the file, so the pair used for the conversion
    // has no zero slope.
    valueRescale[0] = usableSlope(std::isfinite(slope) ? slope : 1.0);
    float storedSlope = static_cast<float>(slope);
    // The volume records slopes below 1 (and unusable ones) as 1; the values
    // are still those of the file's own slope.
    if (!(storedSlope >= 1.0f) || !std::isfinite(storedSlope))
        storedSlope = 1.0f;
    acquisition->setRescaleSlope(storedSlope);
    double intercept = 0.0;
    if (!rescaleAttribute(dataSet, rescaleInterceptTag, intercept, currentFile(), where))
        intercept = handle->image->GetIntercept();
    const float storedIntercept = static_cast<float>(intercept);
    acquisition->setRescaleIntercept(std::isfinite(storedIntercept) ? storedIntercept : 0.0f);
    valueRescale[1] = std::isfinite(intercept) ? intercept : 0.0;
}

double tovikDicomProcessor::usableSlope(double slope)
{
    if (slope != 0.0)
        return slope;
    // A slope of 0 would make every value the intercept: the file's values
    // are taken as stored x 1 + intercept, and the user is told so.
    zeroSlopeFiles.insert(currentFile());
    return 1.0;
}

void tovikDicomProcessor::addNote(const std::string& note)
{
    notes.push_back(note);
}

bool tovikDicomProcessor::modalityIs(const gdcm::ImageReader& reader, const char* code, const char* otherCode)
{
    const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
    if (!dataSet.FindDataElement(modalityTag))
        return false;
    const std::string modality = firstValue(dataSet, modalityTag);
    // The comparison is exact, case included. A null `otherCode` means that a single code is
    // accepted.
    return modality == code || (otherCode && modality == otherCode);
}

std::unique_ptr<tovikAcquisition> tovikDicomProcessor::makeAcquisition(int type)
{
    auto acquisition = std::make_unique<tovikAcquisition>();
    acquisition->type = static_cast<AcquisitionType>(type);
    // The extremes start inverted, the largest at the lowest number and the smallest at the
    // highest, so the first value compared with them replaces both.
    acquisition->setUMax(std::numeric_limits<std::int32_t>::min());
    acquisition->setUMin(std::numeric_limits<std::int32_t>::max());
    return acquisition;
}

// Fills the volume from the current file, and `operation` heads the error texts. The geometry and
// pixel format come first: the conversion needs scalarType and the rescale, and stackSlices reads
// directions, spacing and size back from the acquisition. The caller must have opened the file
// before.
void tovikDicomProcessor::readFileIntoVolume(tovikAcquisition* acquisition, const std::string& operation)
{
    if (!handle->dataSet->FindDataElement(seriesInstanceUIDTag))
        throw std::runtime_error(operation + " -> Series Instance UID attribute not found!");
    acquisition->acquisitionPath = path;
    readDescriptions(acquisition);
    readDimensions(acquisition);
    readOrigin(acquisition);
    readPixelSpacing(acquisition);
    readPixelFormat(acquisition);
    readDirectionCosines(acquisition);
    readRescale(acquisition);
    refuseMosaic(operation);
    // With an empty store and no layout, convertPixelData treats this file as the first of its
    // series: it makes the room for the whole series and takes the file's layout as the one to
    // match.
    samples.clear();
    haveFirstLayout = false;
    std::uint32_t bytes = 0;
    if (!processPixelData(bytes))
        throw std::runtime_error(operation + " -> Can't process the Pixel Data of " + currentFile() + ": "
                                 + pixelProblem + "!");
    if (handle->image->GetNumberOfDimensions() == 3 && acquisition->getDimensions(2) > 1) {
        // The frames of one file: placed by their own positions where the
        // file gives them (an enhanced file), else as the library spaces
        // them, which may run against the image normal.
        const std::vector<std::array<double, 3>> positions = framePositions(*handle->dataSet);
        // The positions are used only if there is one for each slice, so that position k belongs
        // to frame k. With several files this step is skipped, and the files are stacked together
        // by readSeriesFiles.
        if (expectedFiles == 1 && positions.size() == acquisition->getDimensions(2)) {
            std::vector<std::string> names;
            for (std::size_t k = 0; k < positions.size(); ++k)
                names.push_back("frame " + std::to_string(k + 1) + " of " + currentFile());
            stackSlices(acquisition, positions, names, true);
        } else if (acquisition->getPixelSpacing(2) < 0.0) {
            // Spacing and direction change sign together, which leaves each slice where it was: -3
            // mm along (0, 0, 1) is the same as 3 mm along (0, 0, -1).
            acquisition->setPixelSpacing(2, -acquisition->getPixelSpacing(2));
            for (std::uint16_t c = 0; c < 3; ++c)
                acquisition->setDirCos(2, c, 0.0 - acquisition->getDirCos(2, c));
        }
    }
}

void tovikDicomProcessor::refuseMosaic(const std::string& operation)
{
    // A mosaic holds the slices of a whole volume side by side in one
    // image; shown as it stands it would be one slice, far too wide and
    // placed off the head.
    const gdcm::DataSet& dataSet = *handle->dataSet;
    // Either sign is enough: the code among the image types, or the mere presence of the private
    // element with the number of images.
    if (!holdsCode(dataSet, imageTypeTag, "MOSAIC") && !dataSet.FindDataElement(mosaicImagesTag))
        return;
    const unsigned* dims = handle->image->GetDimensions();
    std::string count;
    const gdcm::ByteValue* images
        = dataSet.FindDataElement(mosaicImagesTag) ? dataSet.GetDataElement(mosaicImagesTag).GetByteValue() : nullptr;
    // The number is used only if it is exactly two bytes long, joined low byte first: 0x24 and
    // 0x00 give 36. Otherwise `count` stays empty and the sentence still reads well without it.
    if (images && images->GetLength() == 2) {
        unsigned char bytes[2];
        std::memcpy(bytes, images->GetPointer(), 2);
        count = " " + std::to_string(unsigned(bytes[0]) | (unsigned(bytes[1]) << 8));
    }
    throw std::runtime_error(operation + " -> " + currentFile() + " is a mosaic: its image of "
                             + std::to_string(dims[0]) + " x " + std::to_string(dims[1]) + " pixels holds a grid of"
                             + count
                             + " slices of one volume side by side. Mosaic images are not read; convert the series "
                               "into one image per slice (or into NIfTI) and open that!");
}

// Describes the current image in `layout` and tests whether it can be kept at all. On false the
// reason is in pixelProblem. The sizes are compared as GDCM gives them, before any narrowing to 16
// bits.
bool tovikDicomProcessor::frameLayoutOf(FrameLayout& layout)
{
    const gdcm::Image& image = *handle->image;
    const gdcm::PixelFormat& format = image.GetPixelFormat();
    const unsigned* dims = image.GetDimensions();
    layout.columns = dims[0];
    layout.rows = dims[1];
    layout.frames = image.GetNumberOfDimensions() == 3 ? dims[2] : 1;
    layout.bitsAllocated = format.GetBitsAllocated();
    layout.pixelRepresentation = format.GetPixelRepresentation() != 0 ? 1 : 0;
    const std::string size
        = std::to_string(layout.columns) + " x " + std::to_string(layout.rows) + " x " + std::to_string(layout.frames);
    if (format.GetSamplesPerPixel() != 1)
        return refusePixels("its pixels have " + std::to_string(format.GetSamplesPerPixel())
                            + " samples each (colour); only grey images of one sample per pixel are read");
    if (layout.columns == 0 || layout.rows == 0 || layout.frames == 0)
        return refusePixels("its image of " + size + " pixels is empty");
    if (layout.columns > 65535 || layout.rows > 65535 || layout.frames > 65535)
        return refusePixels("its image of " + size
                            + " pixels is too large: at most 65535 columns, rows and frames are read");
    if (layout.bitsAllocated != 8 && layout.bitsAllocated != 16)
        return refusePixels("its pixels are of " + std::to_string(layout.bitsAllocated)
                            + " bits; pixels of 8 or 16 bits are read");
    // Multiplied as size_t, since the product of three sizes up to 65535 goes far beyond 32 bits.
    // This local hides the sample store of the same name inside this method.
    const std::size_t samples = std::size_t(layout.columns) * layout.rows * layout.frames;
    if (samples > maxSampleCount)
        return refusePixels("its image of " + size + " pixels is larger than the largest volume read ("
                            + std::to_string(maxSampleCount) + " voxels)");
    return true;
}

std::string tovikDicomProcessor::currentFile() const
{
    // After releaseResources there is no handle, and the path given to the constructor is returned
    // instead, which for a folder is the folder.
    return handle ? handle->fileName : path;
}

bool tovikDicomProcessor::refusePixels(const std::string& reason)
{
    // Always returns false, so a check can store its reason and leave in one statement.
    // readFileIntoVolume and readSeriesFiles put the stored text into the exception they throw.
    pixelProblem = reason;
    return false;
}

// Checks the current file's pixels and appends them to the store, after which the file is no
// longer needed for its samples. `conversion` says whether the samples hold rescaled or stored
// values, whether the rescale is read again for this file, and whether values out of range are
// reported. It returns false with pixelProblem set when the pixels cannot be used, and an unusable
// rescale throws.
bool tovikDicomProcessor::convertPixelData(tovikAcquisition* acquisition, const Conversion& conversion,
                                           std::uint32_t& bytes)
{
    bytes = 0;
    pixelProblem.clear();
    if (scalarType != gdcm::PixelFormat::UINT8 && scalarType != gdcm::PixelFormat::INT8
        && scalarType != gdcm::PixelFormat::UINT16 && scalarType != gdcm::PixelFormat::INT16) {
        const char* name = handle->image->GetPixelFormat().GetScalarTypeAsString();
        return refusePixels(std::string("its pixels are of type ") + (name ? name : "unknown")
                            + "; pixels of 8- and 16-bit integers are read");
    }
    FrameLayout layout;
    if (!frameLayoutOf(layout))
        return false;
    // All files share one grid and one kind of word, as their blocks are laid end to end and later
    // read as slices of equal size. One odd file would shift those after it.
    if (haveFirstLayout
        && (layout.columns != firstLayout.columns || layout.rows != firstLayout.rows
            || layout.frames != firstLayout.frames || layout.bitsAllocated != firstLayout.bitsAllocated
            || layout.pixelRepresentation != firstLayout.pixelRepresentation))
        return refusePixels(
            "its image of " + std::to_string(layout.columns) + " x " + std::to_string(layout.rows) + " x "
            + std::to_string(layout.frames) + " pixels of " + std::to_string(layout.bitsAllocated)
            + (layout.pixelRepresentation ? " signed" : " unsigned") + " bits differs from the first file's "
            + std::to_string(firstLayout.columns) + " x " + std::to_string(firstLayout.rows) + " x "
            + std::to_string(firstLayout.frames) + " of " + std::to_string(firstLayout.bitsAllocated)
            + (firstLayout.pixelRepresentation ? " signed" : " unsigned")
            + " bits; the files of a series must be alike");

    const gdcm::DataSet& dataSet = *handle->dataSet;
    const gdcm::Image& image = *handle->image;
    const std::size_t sampleCount = std::size_t(layout.columns) * layout.rows * layout.frames;
    const std::size_t bytesPerSample = layout.bitsAllocated / 8;
    // The bytes that the image needs: 512 x 512 samples of 16 bits take 524288. The source must
    // hold at least this much, because the conversion reads up to that count without further
    // tests.
    const std::size_t needed = sampleCount * bytesPerSample;
    const std::string shortData = "its Pixel Data holds fewer bytes than its " + std::to_string(layout.columns) + " x "
        + std::to_string(layout.rows) + " x " + std::to_string(layout.frames) + " pixels need ("
        + std::to_string(needed) + ")";

    // Native data is read in place (GDCM has already brought it to the
    // machine's byte order); encapsulated data is decoded by GDCM.
    const gdcm::ByteValue* native
        = dataSet.FindDataElement(pixelDataTag) ? dataSet.GetDataElement(pixelDataTag).GetByteValue() : nullptr;
    // The first file knows the series' grid: once its Pixel Data is known
    // to hold its image and before the samples' block (and the decoded
    // pixels) are allocated, whether the open fits the memory the process
    // may still take. The import holds the samples and, at the
    // reorientation, a copy of them.
    const bool firstFile = !haveFirstLayout && samples.size() == 0;
    auto requireRoom = [&](std::uint64_t decodedBytes) {
        // Estimated for the whole series, not for this file: 300 files of 512 x 512 are 78643200
        // voxels, at 4 bytes each for two 16-bit copies. The count is capped at the largest
        // volume, as more would not be kept.
        const std::uint64_t voxels = std::min<std::uint64_t>(
            std::uint64_t(sampleCount) * std::max<std::size_t>(expectedFiles, 1), maxSampleCount);
        tovikStudyMemory::requireRoom(tovikStudyMemory::neededBytes(voxels, 4 * voxels + decodedBytes),
                                      "at the peak of its open: the samples of " + std::to_string(layout.columns)
                                          + " x " + std::to_string(layout.rows) + " x "
                                          + std::to_string(voxels / (std::uint64_t(layout.columns) * layout.rows))
                                          + " voxels, their equalised copy and their texture");
    };
    std::vector<char> decoded;
    const char* source = nullptr;
    std::size_t available = 0;
    if (native) {
        if (!handle->pixelDataComplete)
            return refusePixels("its Pixel Data is cut short by the end of the file");
        source = native->GetPointer();
        available = native->GetLength();
    } else {
        if (!dataSet.FindDataElement(pixelDataTag) || dataSet.GetDataElement(pixelDataTag).IsEmpty())
            return refusePixels("it holds no Pixel Data");
        // The length is tested before the buffer is allocated and the decoder runs. GetBuffer
        // fills as many bytes as GetBufferLength gives, so the vector takes that size and not
        // merely what the image needs.
        available = image.GetBufferLength();
        if (available < needed)
            return refusePixels(shortData);
        if (firstFile)
            requireRoom(available);
        decoded.resize(available);
        if (!image.GetBuffer(decoded.data()))
            return refusePixels("its compressed Pixel Data cannot be decoded");
        source = decoded.data();
    }
    // Short pixel data is refused; bytes beyond the frames are ignored.
    if (!source || available < needed)
        return refusePixels(shortData);
    // Native data is read from the file's own buffer, so no decoded copy is added to the estimate.
    // It is asked only now, once the data is known to be long enough.
    if (firstFile && native)
        requireRoom(0);
    // The length is reported in 32 bits and held at the largest such number instead of wrapping to
    // a small one.
    bytes = static_cast<std::uint32_t>(std::min<std::size_t>(available, std::numeric_limits<std::uint32_t>::max()));

    // The first file makes room for the whole series in one block.
    if (!haveFirstLayout && samples.size() == 0)
        samples.reserve(std::min(sampleCount * std::max<std::size_t>(expectedFiles, 1), maxSampleCount));
    // Written as a subtraction because a sum of the two could overflow. Since the block was
    // reserved for the expected files or the largest volume, a failure means that more samples
    // arrived than were planned for.
    if (sampleCount > samples.capacity() - samples.size())
        return refusePixels("the series holds more samples than the largest volume read ("
                            + std::to_string(maxSampleCount) + " voxels)");

    // Used where each file has a rescale of its own. An element that is absent leaves its half of
    // valueRescale unchanged.
    if (conversion.rereadRescale) {
        double value = 0.0;
        const char* where = "tovikDicomProcessor::convertPixelData";
        if (rescaleAttribute(dataSet, rescaleInterceptTag, value, currentFile(), where)) {
            acquisition->setRescaleIntercept(static_cast<float>(value));
            valueRescale[1] = value;
        }
        if (rescaleAttribute(dataSet, rescaleSlopeTag, value, currentFile(), where)) {
            acquisition->setRescaleSlope(static_cast<float>(value));
            valueRescale[0] = usableSlope(value);
        }
    }
    // One rule for every modality and word size; the modality only decides
    // whether the samples keep the stored values (the value map then
    // carrying the rescale) or the values.
    samplesKeepStoredValues = !conversion.applyRescale;
    // Built after the rescale is final for this file, since the rule takes slope and intercept at
    // construction.
    const tovikDicomValueRule rule(layout.bitsAllocated, image.GetPixelFormat().GetBitsStored(),
                                   layout.pixelRepresentation != 0, valueRescale[0], valueRescale[1]);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
    // Picks the word width once per file and leaves everything else to convertWords, so 8- and
    // 16-bit files follow the same path.
    auto words = [&](std::uint16_t* out, std::int32_t add, std::int32_t base, std::int32_t& lo, std::int32_t& hi) {
        if (bytesPerSample == 1)
            convertWords<std::uint8_t>(in, sampleCount, rule, add, out, base, lo, hi);
        else
            convertWords<std::uint16_t>(in, sampleCount, rule, add, out, base, lo, hi);
    };
    double lowValue = 0.0, highValue = 0.0;
    if (!conversion.applyRescale || rule.addsWholeNumber()) {
        // Whole values: the stored values, plus a whole intercept where the
        // samples hold the values.
        const std::int32_t add = conversion.applyRescale ? static_cast<std::int32_t>(rule.intercept) : 0;
        // The bounds are given before the words are converted, moved by the same whole number as
        // the samples: stored values from 0 to 4095 with an intercept of -1024 span -1024 to 3071.
        samples.append(sampleCount, rule.lowest + add, rule.highest + add,
                       [&](std::uint16_t* out, std::int32_t base, std::int32_t& lo, std::int32_t& hi) {
                           words(out, add, base, lo, hi);
                           // `lo` already includes `add`, so it is taken off before the rescale is
                           // applied. With add = -1024 and lo = -1000 the stored value is 24, and
                           // 24 x 1 - 1024 is -1000 again.
                           lowValue = (lo - add) * rule.slope + rule.intercept;
                           highValue = (hi - add) * rule.slope + rule.intercept;
                       });
    } else {
        // Any other rescale keeps the stored words with the file's rescale
        // until the series is known (see tovikDicomSampleStore).
        samples.appendRescaled(sampleCount, rule.lowest, rule.slope, rule.intercept,
                               [&](std::uint16_t* out, std::int32_t& lo, std::int32_t& hi) {
                                   words(out, 0, rule.lowest, lo, hi);
                                   // A negative slope turns the order round, hence the minimum and
                                   // maximum of both products. With a slope of -0.5 and stored
                                   // values from 0 to 100 the products are 0 and -50, so the
                                   // lowest value comes from the highest stored one.
                                   lowValue = std::min(lo * rule.slope, hi * rule.slope) + rule.intercept;
                                   highValue = std::max(lo * rule.slope, hi * rule.slope) + rule.intercept;
                               });
    }
    // Affects the console alone; the samples have been stored by now and are not changed.
    if (conversion.warnOutOfRange && sampleCount > 0) {
        if (highValue > 65535.0)
            std::cerr << "maior que o limite" << std::endl;
        if (lowValue < 0.0)
            std::cerr << "menor que o limite" << std::endl;
    }
    // Recorded once the samples are in, so a first file that fails leaves no layout for others to
    // be compared with.
    if (!haveFirstLayout) {
        firstLayout = layout;
        haveFirstLayout = true;
    }
    return true;
}

// Moves the samples into a block of another size. On success the old block is deleted and the
// caller must forget its pointer; when the scalar type is not one of the four, null is returned
// and the old block still belongs to the caller.
std::uint16_t* tovikDicomProcessor::reallocMemory(std::uint16_t* old, std::size_t oldBytes, std::size_t newBytes)
{
    // The kept samples are 16-bit words whether the files held 8 or 16 bits.
    if (scalarType != gdcm::PixelFormat::UINT8 && scalarType != gdcm::PixelFormat::INT8
        && scalarType != gdcm::PixelFormat::UINT16 && scalarType != gdcm::PixelFormat::INT16)
        return nullptr;
    std::uint16_t* block = tovikAcquisition::newSamples(newBytes / sizeof(std::uint16_t));
    // Copies the smaller of both sizes, so shrinking does not write past the new block and growing
    // does not read past the old one. Sizes come in bytes and are counted here in samples.
    const std::size_t copied = std::min(oldBytes, newBytes) / sizeof(std::uint16_t);
    if (old != nullptr)
        std::copy(old, old + copied, block);
    delete[] old;
    return block;
}

// Moves the finished samples from the store to the acquisition and records what a sample stands
// for. The store gives up its block, so this runs after everything that still needs the samples
// there, resampling included.
void tovikDicomProcessor::storeSamples(tovikAcquisition* acquisition)
{
    const std::size_t count = samples.size();
    std::unique_ptr<std::uint16_t[]> data;
    haveSampleRange = false;
    // Files with a fractional rescale were appended as stored words, each with its own rescale.
    // They are settled into one common form first, since the map and range read below have to hold
    // for the whole series.
    samples.settle();
    const tovikDicomSampleStore::ValueMap map = samples.valueMap();
    // The samples are the kept values less min(0, lowest).
    const std::int32_t shift = count > 0 ? std::min<std::int32_t>(0, samples.lowest()) : 0;
    if (!samples.wide()) {
        // All exact: their range is known without a pass over them.
        if (count > 0) {
            // With kept values from -1024 to 3071 the shift is -1024 and the samples run from 0 to
            // 4095. A lowest value of 5 gives a shift of 0, and the range starts at 5.
            sampleRange[0] = static_cast<std::uint16_t>(samples.lowest() - shift);
            sampleRange[1] = static_cast<std::uint16_t>(samples.highest() - shift);
            haveSampleRange = true;
        }
        std::size_t held = 0;
        data = samples.releaseSamples(&held);
        // At least one sample is kept, so the acquisition gets a real block even when the count is
        // 0.
        const std::size_t kept = std::max<std::size_t>(count, 1);
        if (held > kept) {
            // Fewer files than the room was made for: no slack is kept.
            std::uint16_t* trimmed
                = reallocMemory(data.get(), held * sizeof(std::uint16_t), kept * sizeof(std::uint16_t));
            if (trimmed == nullptr)
                throw std::runtime_error("tovikDicomProcessor::storeSamples -> Can't realloc memory!");
            // reallocMemory has already deleted the old block. Letting go of it before the reset
            // keeps the unique_ptr from deleting it a second time.
            data.release();
            data.reset(trimmed);
        }
    } else {
        // A resampling of kept values, which lie within 65535 of the shift.
        const tovikStagedSamples& values = samples.widen();
        // The 32-bit values are narrowed into a new block, with the difference taken in 64 bits so
        // that it cannot overflow and then held to the range of a sample. The store is cleared
        // after the loop because `values` refers into it.
        data.reset(tovikAcquisition::newSamples(count));
        for (std::size_t i = 0; i < count; ++i)
            data[i] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(std::int64_t(values[i]) - shift, 0, 65535));
        samples.clear();
    }
    // The acquisition holds a plain pointer, so its old block is deleted here before the new one
    // takes its place; release hands over ownership, which leaves one owner.
    delete[] acquisition->getData();
    acquisition->setData(data.release());
    acquisition->setDataSize(count * sizeof(std::uint16_t));
    acquisition->setBitsAllocated(16);
    // What a sample stands for: the kept value (sample + shift) through the
    // store's map, then, where the samples kept the stored values (CT), the
    // series' rescale.
    double slope = map.slope;
    // Folds the shift into the offset, so that value = sample x slope + offset. With a plain map,
    // a shift of -10 and a rescale of 2 and -1000, the offset goes from -10 to -1020 and the slope
    // to 2. A stored 5 is then kept as sample 15, and 15 x 2 - 1020 = -990 equals 5 x 2 - 1000.
    double offset = map.offset + map.slope * shift;
    if (samplesKeepStoredValues) {
        // The offset is rescaled as a value, with slope and intercept, but the slope is only
        // multiplied; both use the series' one rescale pair.
        offset = offset * valueRescale[0] + valueRescale[1];
        slope *= valueRescale[0];
    }
    acquisition->setValueMap(slope, offset);
    if (!acquisition->samplesAreValues())
        std::cout << "tovikDicomProcessor -> the samples of " << path << " stand for the values sample x " << slope
                  << " + " << offset << std::endl;
}

int tovikDicomProcessor::reorientVolume(tovikAcquisition* acquisition)
{
    // Mirror every voxel axis whose direction row points against its
    // dominant patient axis, moving the origin to the voxel that becomes the
    // first one, so the origin keeps naming the position of voxel (0, 0, 0).
    // The LPS reorientation then only has to permute the axes.
    const std::size_t n[3]
        = {acquisition->getDimensions(0), acquisition->getDimensions(1), acquisition->getDimensions(2)};
    std::uint16_t* data = acquisition->getData();
    // Without a block of the exact expected size the mirroring would leave its bounds, so the
    // volume goes to reorientToLPS untouched.
    if (!data || acquisition->getDataSize() != n[0] * n[1] * n[2] * sizeof(std::uint16_t))
        return reorientToLPS(acquisition);
    // The distance in samples between neighbours along x, y and z, since x runs fastest in the
    // block.
    const std::size_t stride[3] = {1, n[0], n[0] * n[1]};
    for (std::uint16_t axis = 0; axis < 3; ++axis) {
        double row[3];
        for (std::uint16_t i = 0; i < 3; ++i)
            row[i] = acquisition->getDirCos(axis, i);
        // Each axis is judged by its largest component alone, so a slightly oblique axis is turned
        // when its main direction is negative and not because of a small negative part.
        if (!(row[dominantAxis(row)] < 0.0))
            continue;
        // Swap voxel index j with n - 1 - j along `axis`, for every line
        // along that axis.
        const std::size_t count = n[axis];
        const std::size_t step = stride[axis];
        // The number of separate groups of lines. For a volume of 4 x 3 x 2 and the y axis, count
        // is 3 and step is 4, so there are 2 groups, starting at samples 0 and 12. In each line,
        // entry 0 is swapped with the one 8 samples on, and the middle one stays.
        const std::size_t outer = n[0] * n[1] * n[2] / (count * step);
        for (std::size_t o = 0; o < outer; ++o)
            for (std::size_t inner = 0; inner < step; ++inner) {
                std::uint16_t* line = data + o * count * step + inner;
                // Going to half the count is enough, as each swap settles two samples; the whole
                // length would turn the line back again.
                for (std::size_t j = 0; j < count / 2; ++j)
                    std::swap(line[j * step], line[(count - 1 - j) * step]);
            }
        const double length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        // The new first voxel lies count - 1 steps along the old direction. With 512 voxels of 0.5
        // mm that is 255.5 mm, so an origin of 127.75 along -1 moves to -127.75. The length is
        // above 0 here, because one component of the row is negative.
        const double distance = acquisition->getPixelSpacing(axis) * double(count - 1) / length;
        for (std::uint16_t i = 0; i < 3; ++i) {
            // Both lines use `row`, the copy of the old direction, so the origin is moved along
            // the axis as it was before its sign changes.
            acquisition->setOrigin(i, acquisition->getOrigin(i) + distance * row[i]);
            acquisition->setDirCos(axis, i, 0.0 - row[i]); // no negative zeros
        }
    }
    return reorientToLPS(acquisition);
}
