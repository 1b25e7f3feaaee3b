#ifndef DICOMFILELOADER3DACQUISITION_H
#define DICOMFILELOADER3DACQUISITION_H

#include "tovikImportProgress.h"

#include <string>

class tovikAcquisition;

// Imports one DICOM file or folder (searched recursively, one series) into
// a new volume in the LPS patient frame (a single CT or PT file keeps its
// voxel order). Made on the caller's stack.
class DicomFileLoader3DAcquisition {
public:
    // A folder import reports its progress to `progress`, on the thread
    // that calls loadImage.
    explicit DicomFileLoader3DAcquisition(const std::string& path = std::string(),
                                          tovikImportProgressReceiver progress = {});

    // The new volume, owned by the caller from then on (delete it). Throws
    // std::runtime_error with the import's text on any failure; no volume
    // is left behind then. When the open would not fit the memory the
    // process may still take, it throws tovikMemoryRefusal instead
    // (tovikStudyMemory), before the samples are allocated. Touches no
    // shared state: any thread may call it. What the receiver throws ends
    // a folder import at that file.
    tovikAcquisition* loadImage();

    std::string path; // the file or folder to import
    tovikImportProgressReceiver progress; // where a folder import reports its progress
};

#endif
