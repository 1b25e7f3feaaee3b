#ifndef TOVIKACQUISITIONABSTRACT_H
#define TOVIKACQUISITIONABSTRACT_H

#include "AcquisitionType.h"
#include "tovikStudyId.h"

#include <string>

// What identifies a volume: where it was read from, its modality text, its
// kind and its study id (key of its GL textures and study tab). The
// importers assign the first three fields directly; the study model gives
// the id as it opens the volume as a study; the texture manager and the
// main window read `id` directly.
class tovikAcquisitionAbstract {
public:
    // Path and modality empty, type NO_ACQUISITION, id kNoStudy.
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
    tovikStudyId id;
};

#endif
