/*
 * Adapts the shared import steps of tovikDicomProcessor to MR and NM files and holds the volume
 * they fill. createAcquisition has to run before processFile and processDicomDirectory, since both
 * dereference that volume. A single file is stored and reoriented within processFile, a series
 * only after processDirectory has returned.
 */
#include "tovikMRIDicomProcessor.h"

#include "GDCMReaderHandle.h"
#include "tovikAcquisition.h"

tovikMRIDicomProcessor::tovikMRIDicomProcessor(const std::string& path) : tovikDicomProcessor(path) { }

tovikMRIDicomProcessor::~tovikMRIDicomProcessor()
{
    tovikMRIDicomProcessor::releaseResources();
    if (processed)
        (void)acquisition.release(); // the caller of getAcquisition owns it
}

bool tovikMRIDicomProcessor::canHandle(const gdcm::ImageReader& reader)
{
    return modalityIs(reader, "MR", "NM");
}

tovikAcquisition* tovikMRIDicomProcessor::getAcquisition()
{
    return acquisition.get();
}

void tovikMRIDicomProcessor::createAcquisition()
{
    acquisition = makeAcquisition(MRI_T1_T2_ACQUISITION);
}

void tovikMRIDicomProcessor::processFile()
{
    readFileIntoVolume(acquisition.get(), "tovikMRIDicomProcessor::processDicomFile");
    if (!isDirectory)
        storeSamples(acquisition.get());
    acquisition->printAttributes();
    printDicomInfo();
    if (!isDirectory)
        reorientVolume(acquisition.get());
}

int tovikMRIDicomProcessor::processDicomDirectory()
{
    acquisition->acquisitionPath = path;
    // The series was reported with its first file; the samples are
    // already unsigned after storeSamples.
    processDirectory(acquisition.get());
    return reorientVolume(acquisition.get());
}

bool tovikMRIDicomProcessor::processPixelData(std::uint32_t& bytes)
{
    return convertPixelData(acquisition.get(), Conversion{true, false, true}, bytes);
}

bool tovikMRIDicomProcessor::checkModality()
{
    // The handle is tested first, so without one the answer is false and nothing is dereferenced.
    return handle && canHandle(*handle->reader);
}

void tovikMRIDicomProcessor::releaseResources()
{
    tovikDicomProcessor::releaseResources();
    // Once processed is set the volume must stay, because a pointer from getAcquisition may still
    // be in use.
    if (!processed)
        acquisition.reset();
}
