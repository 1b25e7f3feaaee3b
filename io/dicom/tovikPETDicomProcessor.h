#ifndef TOVIKPETDICOMPROCESSOR_H
#define TOVIKPETDICOMPROCESSOR_H

#include "tovikModalityDicomProcessor.h"

// PT volumes: 16-bit samples are rescaled with each file's own slope and
// intercept. A single file keeps the file's voxel order.
class tovikPETDicomProcessor : public tovikModalityDicomProcessor {
public:
    explicit tovikPETDicomProcessor(const std::string& path);

    // The Modality (0008,0060) of the file that `reader` read is "PT"
    // (compared exactly, case included); false without Modality.
    static bool canHandle(const gdcm::ImageReader& reader);
};

#endif
