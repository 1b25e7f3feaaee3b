/*
 * Carries out the import steps on the one volume held in acquisition, taking codes, volume type
 * and sample conversion from modality. createAcquisition has to run before the steps that fill,
 * report or reorient the volume, as they use the pointer without a null test.
 */
#include "tovikModalityDicomProcessor.h"

#include "GDCMReaderHandle.h"
#include "tovikAcquisition.h"

// Only a reference to modality is kept, so the object passed in must outlive the processor; a
// constant at file scope does.
tovikModalityDicomProcessor::tovikModalityDicomProcessor(const std::string& path, const Modality& modality)
    : tovikDicomProcessor(path), modality(modality)
{
}

tovikModalityDicomProcessor::~tovikModalityDicomProcessor()
{
    tovikModalityDicomProcessor::releaseResources();
    // If processed is false, releaseResources has already deleted the volume and there is nothing
    // to give up.
    if (processed)
        (void)acquisition.release(); // the caller of getAcquisition owns it
}

bool tovikModalityDicomProcessor::accepts(const gdcm::ImageReader& reader, const Modality& modality)
{
    return modalityIs(reader, modality.code, modality.otherCode);
}

tovikAcquisition* tovikModalityDicomProcessor::getAcquisition()
{
    return acquisition.get();
}

void tovikModalityDicomProcessor::createAcquisition()
{
    acquisition = makeAcquisition(modality.acquisitionType);
}

void tovikModalityDicomProcessor::processFile()
{
    readFileIntoVolume(acquisition.get(), modality.fileOperation);
    if (!isDirectory)
        storeSamples(acquisition.get());
}

int tovikModalityDicomProcessor::processDicomDirectory()
{
    acquisition->acquisitionPath = path;
    processDirectory(acquisition.get());
    acquisition->printAttributes();
    return reorientVolume(acquisition.get());
}

bool tovikModalityDicomProcessor::processPixelData(std::uint32_t& bytes)
{
    return convertPixelData(acquisition.get(), modality.conversion, bytes);
}

bool tovikModalityDicomProcessor::checkModality()
{
    return handle && accepts(*handle->reader, modality);
}

void tovikModalityDicomProcessor::releaseResources()
{
    tovikDicomProcessor::releaseResources();
    if (!processed)
        acquisition.reset();
}
