/*
 * Runs the shared modality steps with the MR and NM settings, and adds the reports and, for a
 * single file, the reorientation that the base class does just for folders.
 */
#include "tovikMRIDicomProcessor.h"

#include "AcquisitionType.h"
#include "tovikAcquisition.h"

namespace {

const tovikModalityDicomProcessor::Modality kMRI{
    "MR", "NM", MRI_T1_T2_ACQUISITION, {true, false, true}, "tovikMRIDicomProcessor::processDicomFile"};

} // namespace

tovikMRIDicomProcessor::tovikMRIDicomProcessor(const std::string& path) : tovikModalityDicomProcessor(path, kMRI) { }

bool tovikMRIDicomProcessor::canHandle(const gdcm::ImageReader& reader)
{
    return accepts(reader, kMRI);
}

void tovikMRIDicomProcessor::processFile()
{
    tovikModalityDicomProcessor::processFile();
    acquisition->printAttributes();
    printDicomInfo();
    // For a folder this is left to processDicomDirectory, which reorients the volume once
    // processDirectory has returned.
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
