#ifndef ACQUISITIONTYPE_H
#define ACQUISITIONTYPE_H

#include <cstdint>

// Kind of study a volume belongs to. The study model opens a study only for
// the three imaging kinds (1 to 3).
enum AcquisitionType : std::int32_t {
    NO_ACQUISITION = 0, // set by the base constructor
    MRI_T1_T2_ACQUISITION = 1, // MR/NM DICOM and every NIfTI/Analyze volume
    PET_ACQUISITION = 2, // PET DICOM
    CT_ACQUISITION = 3 // CT DICOM
};

#endif
