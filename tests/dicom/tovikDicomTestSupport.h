#ifndef TOVIKDICOMTESTSUPPORT_H
#define TOVIKDICOMTESTSUPPORT_H

#include "tovikAcquisition.h"
#include "tovikImportProgress.h"

#include <memory>
#include <string>
#include <vector>

// Imports `path` through the loader, its progress to `progress`; throws
// what the import throws.
std::unique_ptr<tovikAcquisition> importDicom(const std::string& path, tovikImportProgressReceiver progress = {});

// The text of the std::runtime_error the import of `path` raises, or
// "no error" when it succeeds.
std::string importError(const std::string& path, tovikImportProgressReceiver progress = {});

// A pydicom test file by name.
std::string pydicomFile(const std::string& name);

// The output lines of the pydicom reading (dicomReference.py).
std::vector<std::string> pydicomReading(const std::string& mode, const std::string& folder,
                                        const std::vector<double>& points);

// Sample at voxel (x, y, z) of an imported volume.
std::uint16_t sampleAt(const tovikAcquisition& volume, int x, int y, int z);

// Samples of `volume` at a spread of voxels, and the values pydicom finds at
// the patient positions the volume's own geometry gives those voxels: a
// mirrored axis or a wrong origin, spacing or direction shows as a mismatch.
// `mode` as for pydicomReading; for "values" the volume's values (through
// its value map) are compared, within half a step.
void expectSamplesMatchPydicom(const tovikAcquisition& volume, const std::string& folder, const std::string& mode);

#endif
