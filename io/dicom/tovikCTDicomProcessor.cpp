/*
 * Binds the shared modality processor to CT: one constant record configures the base class and is
 * what canHandle checks a reader against.
 */
#include "tovikCTDicomProcessor.h"

#include "AcquisitionType.h"

namespace {

const tovikModalityDicomProcessor::Modality kCT{
    "CT", nullptr, CT_ACQUISITION, {false, true, false}, "tovikCTDicomProcessor::processFile"};

} // namespace

tovikCTDicomProcessor::tovikCTDicomProcessor(const std::string& path) : tovikModalityDicomProcessor(path, kCT) { }

bool tovikCTDicomProcessor::canHandle(const gdcm::ImageReader& reader)
{
    return accepts(reader, kCT);
}
