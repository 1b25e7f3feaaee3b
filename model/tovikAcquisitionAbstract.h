#ifndef TOVIKACQUISITIONABSTRACT_H
#define TOVIKACQUISITIONABSTRACT_H

#include "AcquisitionType.h"

#include <cstdint>
#include <string>

// What identifies a volume: where it was read from, its modality text, its
// kind and a process-wide 16-bit id (key of its GL textures and study tab).
// The importers assign the first three fields directly; the texture manager
// and the main window read `id` directly.
class tovikAcquisitionAbstract {
public:
    // Path and modality empty, type NO_ACQUISITION; takes the counter's
    // current value as id and advances the counter (65535 wraps to 0).
    tovikAcquisitionAbstract();
    virtual ~tovikAcquisitionAbstract();

    tovikAcquisitionAbstract(const tovikAcquisitionAbstract&) = delete;
    tovikAcquisitionAbstract& operator=(const tovikAcquisitionAbstract&) = delete;

    // Writes the path, type and modality to standard output between banners.
    // Types other than 0, 1 and 2 print no "Type:" line.
    void printAttributes();

    std::string acquisitionPath; // folder or file the volume was read from
    std::string modality; // DICOM Modality[-Acquisition Contrast], "---" for NIfTI
    AcquisitionType type;
    std::uint16_t id;

    // Next id to hand out; zero when the program starts. The constructor
    // takes and advances it under a lock of its own (volumes are made on an
    // import's thread too); set it only while no volume is being made.
    static std::uint16_t idCounter;
};

#endif
