#ifndef TOVIKCTDICOMPROCESSOR_H
#define TOVIKCTDICOMPROCESSOR_H

#include "tovikModalityDicomProcessor.h"

// CT volumes: 16-bit samples keep their stored values (not rescaled); the
// volume records the rescale of the last file read. A single file keeps the
// file's voxel order.
class tovikCTDicomProcessor : public tovikModalityDicomProcessor {
public:
    explicit tovikCTDicomProcessor(const std::string& path);

    // The Modality (0008,0060) of the file that `reader` read is "CT"
    // (compared exactly, case included); false without Modality.
    static bool canHandle(const gdcm::ImageReader& reader);
};

#endif
