/*
 * Imports PET volumes through the shared steps of tovikDicomProcessor, from a single file or a
 * directory. createAcquisition must come first, since both paths dereference the volume. While
 * processed is false this object frees the volume; afterwards the destructor gives up the pointer
 * without deleting it.
 */
#include "tovikPETDicomProcessor.h"

#include "GDCMReaderHandle.h"
#include "tovikAcquisition.h"

tovikPETDicomProcessor::tovikPETDicomProcessor(const std::string& path) : tovikDicomProcessor(path) { }

tovikPETDicomProcessor::~tovikPETDicomProcessor()
{
    tovikPETDicomProcessor::releaseResources();
    if (processed)
        (void)acquisition.release(); // the caller of getAcquisition owns it
}

bool tovikPETDicomProcessor::canHandle(const gdcm::ImageReader& reader)
{
    return modalityIs(reader, "PT");
}

tovikAcquisition* tovikPETDicomProcessor::getAcquisition()
{
    return acquisition.get();
}

void tovikPETDicomProcessor::createAcquisition()
{
    acquisition = makeAcquisition(PET_ACQUISITION);
}

void tovikPETDicomProcessor::processFile()
{
    readFileIntoVolume(acquisition.get(), "tovikPETDicomProcessor::processFile");
    // In a directory import this step is skipped here, as is any reorientation.
    if (!isDirectory)
        storeSamples(acquisition.get());
}

int tovikPETDicomProcessor::processDicomDirectory()
{
    acquisition->acquisitionPath = path;
    processDirectory(acquisition.get());
    // Printed before reorientVolume, so the output describes the axes as they were read.
    acquisition->printAttributes();
    return reorientVolume(acquisition.get());
}

bool tovikPETDicomProcessor::processPixelData(std::uint32_t& bytes)
{
    return convertPixelData(acquisition.get(), Conversion{true, true, false}, bytes);
}

bool tovikPETDicomProcessor::checkModality()
{
    return handle && canHandle(*handle->reader);
}

void tovikPETDicomProcessor::releaseResources()
{
    tovikDicomProcessor::releaseResources();
    if (!processed)
        acquisition.reset();
}
