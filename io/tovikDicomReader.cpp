/*
 * Turns a DICOM file or folder into a volume. One probe file is read first, either the path itself
 * or the first file of the series that findDicomSeries picks, and its contents decide which
 * processor is made. That processor then takes over the probe's reader and runs the import, and
 * getAcquisition passes on its result. Failures found on the way are thrown as std::runtime_error.
 */
#include "tovikDicomReader.h"

#include "tovikReadDicomImageSafely.h"
#include "tovikCTDicomProcessor.h"
#include "tovikDicomElement.h"
#include "tovikDicomSeries.h"
#include "tovikMRIDicomProcessor.h"
#include "tovikPETDicomProcessor.h"

#include <gdcmImageReader.h>
#include <gdcmSystem.h>

#include <fstream>
#include <stdexcept>

tovikDicomReader::tovikDicomReader() = default;

tovikDicomReader::~tovikDicomReader()
{
    release();
}

void tovikDicomReader::importDicomImage(std::string path)
{
    const bool isDirectory = gdcm::System::FileIsDirectory(path.c_str());
    // Opening the file also catches one that exists but may not be read; a folder is exempt from
    // this test, as it is listed rather than opened as a stream.
    const bool readable
        = gdcm::System::FileExists(path.c_str()) && (isDirectory || std::ifstream(path, std::ios::binary).is_open());
    if (!readable)
        throw std::runtime_error("tovikDicomReader::importDicomImage -> The file " + path
                                 + " does not exist on the system!");
    this->path = path;

    tovikDicomSeries series;
    if (isDirectory) {
        series = findDicomSeries(path);
        if (series.filesListed == 0)
            throw std::runtime_error("tovikDicomReader::importDicomImage -> The directory " + path + " holds no file!");
        if (series.files.empty())
            throw std::runtime_error("tovikDicomReader::importDicomImage -> No image series was found in the directory "
                                     + path + "!");
        readDicomFile(series.files.front());
    } else {
        readDicomFile(path);
    }

    // On refusal release() also drops a processor kept from an earlier import, so getAcquisition
    // then returns null instead of the previous volume.
    if (!tovikDicomProcessor::validateMediaStorageIsImage(*probeReader)) {
        release();
        throw std::runtime_error("tovikDicomReader::importDicomImage -> validateMediaStorageIsImage failed!");
    }
    // Has to run while probeReader is still held: the choice of processor reads from it, and the
    // move below gives it away.
    createDicomProcessor(this->path);
    if (isDirectory)
        processor->useSeries(series);
    // The processor reads the probe's file from the probe's reading.
    processor->adoptReading(probeFile, std::move(probeReader));
    processor->processDicomImage();
}

void tovikDicomReader::readDicomFile(const std::string& file)
{
    probeReader = std::make_unique<gdcm::ImageReader>();
    bool pixelDataComplete = false;
    std::string problem;
    if (!tovikReadDicomImageSafely(file, *probeReader, pixelDataComplete, problem))
        throw std::runtime_error("tovikDicomReader::importDicomImage -> Failed to read: " + file + " (" + problem
                                 + ")");
    // Set only after a successful read, so that the name and the reader passed to adoptReading
    // belong to the same file.
    probeFile = file;
}

void tovikDicomReader::createDicomProcessor(const std::string& path)
{
    // The first processor that accepts the probe wins, so the order of the tests matters for a
    // file that more than one would take.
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
    // Null until a processor has been chosen, and again after release().
    return processor ? processor->getAcquisition() : nullptr;
}

void tovikDicomReader::release()
{
    probeReader.reset();
    processor.reset();
}
