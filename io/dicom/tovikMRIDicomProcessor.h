#ifndef TOVIKMRIDICOMPROCESSOR_H
#define TOVIKMRIDICOMPROCESSOR_H

#include "tovikModalityDicomProcessor.h"

// MR and NM volumes: 16-bit samples are rescaled with the first file's slope
// (at least 1) and intercept; values outside 0..65535 are reported on
// standard error. A single file is reported and reoriented to LPS like a
// folder.
class tovikMRIDicomProcessor : public tovikModalityDicomProcessor {
public:
    explicit tovikMRIDicomProcessor(const std::string& path);

    // The Modality (0008,0060) of the file that `reader` read is "MR" or "NM"
    // (compared exactly, case included); false without Modality.
    static bool canHandle(const gdcm::ImageReader& reader);

    void processFile() override;
    int processDicomDirectory() override;
};

#endif
