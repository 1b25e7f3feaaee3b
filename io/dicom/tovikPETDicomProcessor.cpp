/*
 * Binds the shared modality processing to the PT settings and overrides no step, so files and
 * folders follow the base class throughout.
 */
#include "tovikPETDicomProcessor.h"

#include "AcquisitionType.h"

namespace {

const tovikModalityDicomProcessor::Modality kPET{
    "PT", nullptr, PET_ACQUISITION, {true, true, false}, "tovikPETDicomProcessor::processFile"};

} // namespace

tovikPETDicomProcessor::tovikPETDicomProcessor(const std::string& path) : tovikModalityDicomProcessor(path, kPET) { }

bool tovikPETDicomProcessor::canHandle(const gdcm::ImageReader& reader)
{
    return accepts(reader, kPET);
}
