/*
 * Turns a path to a file or a folder into a volume built by one processor. importDicomImage runs
 * the whole chain: readDicomFile fills probeReader, createDicomProcessor looks at that reading to
 * choose the class, and the processor then takes the reading over and does the work. The order is
 * fixed, since both the storage check and the choice dereference probeReader, which is given away
 * just before processing.
 */
#include "tovikDicomReader.h"

#include "tovikReadDicomImageSafely.h"
#include "tovikCTDicomProcessor.h"
#include "tovikDicomElement.h"
#include "tovikDicomSeries.h"
#include "tovikFileStreamBuffer.h"
#include "tovikMRIDicomProcessor.h"
#include "tovikPETDicomProcessor.h"

#include <gdcmImageReader.h>
#include <gdcmSystem.h>

#include <stdexcept>
#include <utility>

namespace {
// What a file that fails as DICOM is instead, when its first bytes tell:
// "" when they do not.
std::string otherFormat(const std::string& path)
{
    std::string problem;
    const tovikPlatform::FileHandle file = tovikOpenRegularFile(path, problem);
    // A file that cannot be opened gives "", so the caller keeps its first error.
    if (file == tovikPlatform::kNoFile)
        return std::string();
    unsigned char head[348] = {};
    int error = 0;
    const long long got = tovikPlatform::readAt(file, head, sizeof head, 0, error);
    tovikPlatform::closeFile(file, error);
    if (got >= 2 && head[0] == 0x1f && head[1] == 0x8b)
        return "a gzip-compressed file";
    // The header begins with its own size as a 32-bit number: 0x0000015c is 256 + 92 = 348. Both
    // byte orders are tried, and only a full 348-byte read counts, while two bytes are enough for
    // gzip.
    const bool headerSize = got == 348
        && ((head[0] == 0x5c && head[1] == 0x01 && head[2] == 0 && head[3] == 0)
            || (head[0] == 0 && head[1] == 0 && head[2] == 0x01 && head[3] == 0x5c));
    if (headerSize)
        return "a NIfTI-1 or Analyze 7.5 header: open it through the NIfTI button";
    return std::string();
}
} // namespace

tovikDicomReader::tovikDicomReader(tovikImportProgressReceiver progress) : progress(std::move(progress)) { }

// Defined here, where the included headers complete the types that the class header only declares;
// unique_ptr needs them to delete.
tovikDicomReader::~tovikDicomReader()
{
    release();
}

void tovikDicomReader::importDicomImage(std::string path)
{
    const bool isDirectory = gdcm::System::FileIsDirectory(path.c_str());
    if (!gdcm::System::FileExists(path.c_str()))
        throw std::runtime_error("tovikDicomReader::importDicomImage -> The file " + path
                                 + " does not exist on the system!");
    std::string problem;
    if (!isDirectory && !tovikIsRegularFile(path, problem))
        throw std::runtime_error("tovikDicomReader::importDicomImage -> Failed to read: " + path + " (" + problem
                                 + ")");
    this->path = path;

    tovikDicomSeries series;
    if (isDirectory) {
        series = findDicomSeries(path);
        if (series.filesListed == 0)
            throw std::runtime_error("tovikDicomReader::importDicomImage -> The directory " + path + " holds no file!");
        if (series.files.empty())
            throw std::runtime_error("tovikDicomReader::importDicomImage -> No image series was found in the directory "
                                     + path + "!");
        // Both checks throw, so no processor is made for a series with a damaged file or with two
        // versions of one image.
        refuseUnreadableFiles(series, path, "tovikDicomReader::importDicomImage");
        refuseDifferingImages(series, path, "tovikDicomReader::importDicomImage");
        readDicomFile(series.files.front());
    } else {
        try {
            readDicomFile(path);
        } catch (const std::runtime_error&) {
            // The bytes are looked at only after the DICOM reading failed, and the first error is
            // rethrown unchanged when they tell nothing.
            const std::string other = otherFormat(path);
            if (other.empty())
                throw;
            throw std::runtime_error("tovikDicomReader::importDicomImage -> " + path + " is not a DICOM file but "
                                     + other + "!");
        }
    }

    if (!tovikDicomProcessor::validateMediaStorageIsImage(*probeReader)) {
        release();
        throw std::runtime_error("tovikDicomReader::importDicomImage -> validateMediaStorageIsImage failed!");
    }
    createDicomProcessor(this->path);
    processor->setProgressReceiver(progress);
    if (isDirectory)
        processor->useSeries(series);
    // The processor reads the probe's file from the probe's reading.
    processor->adoptReading(probeFile, std::move(probeReader));
    processor->processDicomImage();
}

void tovikDicomReader::readDicomFile(const std::string& file)
{
    // A fresh reader each time, so nothing of an earlier file remains in it.
    probeReader = std::make_unique<gdcm::ImageReader>();
    bool pixelDataComplete = false;
    std::string problem;
    if (!tovikReadDicomImageSafely(file, *probeReader, pixelDataComplete, problem))
        throw std::runtime_error("tovikDicomReader::importDicomImage -> Failed to read: " + file + " (" + problem
                                 + ")");
    // Set only after a successful read, so the name matches what probeReader holds.
    probeFile = file;
}

void tovikDicomReader::createDicomProcessor(const std::string& path)
{
    // The first match wins, so the order of the tests decides when more than one class accepts the
    // probe.
    if (tovikMRIDicomProcessor::canHandle(*probeReader))
        processor = std::make_unique<tovikMRIDicomProcessor>(path);
    else if (tovikPETDicomProcessor::canHandle(*probeReader))
        processor = std::make_unique<tovikPETDicomProcessor>(path);
    else if (tovikCTDicomProcessor::canHandle(*probeReader))
        processor = std::make_unique<tovikCTDicomProcessor>(path);
    else
        throw std::runtime_error(
            "tovikDicomReader::createDicomProcessor -> Can't handle this modality: "
            + tovikDicomElement::firstValue(probeReader->GetFile().GetDataSet(), gdcm::Tag(0x0008, 0x0060)) + "!");
}

tovikAcquisition* tovikDicomReader::getAcquisition()
{
    // Null until a processor exists, and again after release().
    return processor ? processor->getAcquisition() : nullptr;
}

void tovikDicomReader::release()
{
    // Resetting an empty pointer does nothing, so the destructor may follow an earlier release.
    probeReader.reset();
    processor.reset();
}
