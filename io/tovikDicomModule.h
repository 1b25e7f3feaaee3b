#ifndef TOVIKDICOMMODULE_H
#define TOVIKDICOMMODULE_H

// The program's DICOM import. GDCM's libraries cost some 35 ms at every
// start of a program that links them (their relocation and the dictionaries
// they build as they load), opened DICOM file or not; so the import lives in
// a module of its own (io/dicom/module), loaded at the first DICOM open and
// kept to the process's end. Tools and tests that link the import itself use
// DicomFileLoader3DAcquisition directly.

#include <string>

class tovikAcquisition;

// Imports one DICOM file or folder (searched recursively, one series) into a
// new volume as DicomFileLoader3DAcquisition::loadImage does, with its
// progress reports handed on to this program's receiver
// (tovikImportProgress). The volume is the caller's (delete it). Throws
// std::runtime_error with the import's text on any failure, or saying that
// the module could not be loaded and why. GUI thread only.
tovikAcquisition* tovikImportDicomThroughModule(const std::string& path);

// The module's file: the one the build made (lib/ of the build folder)
// unless set here; the next DICOM open loads the file set.
void tovikSetDicomModuleFile(const std::string& file);
std::string tovikDicomModuleFile();

#endif
