/*
 * Fills one CT volume through the base class's helpers, from a single file or from a directory of
 * slices. createAcquisition has to run first, since processDicomDirectory dereferences the volume.
 * The `processed` flag then settles who deletes it: this object while unset, the caller once set.
 */
#include "tovikCTDicomProcessor.h"

#include "GDCMReaderHandle.h"
#include "tovikAcquisition.h"

tovikCTDicomProcessor::tovikCTDicomProcessor(const std::string& path) : tovikDicomProcessor(path) { }

tovikCTDicomProcessor::~tovikCTDicomProcessor()
{
    // Destroys the volume if `processed` is unset; otherwise the volume survives this call and is
    // let go below without being deleted.
    tovikCTDicomProcessor::releaseResources();
    if (processed)
        (void)acquisition.release(); // the caller of getAcquisition owns it
}

bool tovikCTDicomProcessor::canHandle(const gdcm::ImageReader& reader)
{
    return modalityIs(reader, "CT");
}

tovikAcquisition* tovikCTDicomProcessor::getAcquisition()
{
    return acquisition.get();
}

void tovikCTDicomProcessor::createAcquisition()
{
    acquisition = makeAcquisition(CT_ACQUISITION);
}

void tovikCTDicomProcessor::processFile()
{
    readFileIntoVolume(acquisition.get(), "tovikCTDicomProcessor::processFile");
    // storeSamples runs here for a single file only.
    if (!isDirectory)
        storeSamples(acquisition.get());
}

int tovikCTDicomProcessor::processDicomDirectory()
{
    acquisition->acquisitionPath = path;
    processDirectory(acquisition.get());
    acquisition->printAttributes();
    return reorientVolume(acquisition.get());
}

bool tovikCTDicomProcessor::processPixelData(std::uint32_t& bytes)
{
    return convertPixelData(acquisition.get(), Conversion{false, true, false}, bytes);
}

bool tovikCTDicomProcessor::checkModality()
{
    return handle && canHandle(*handle->reader);
}

void tovikCTDicomProcessor::releaseResources()
{
    tovikDicomProcessor::releaseResources();
    if (!processed)
        acquisition.reset();
}
