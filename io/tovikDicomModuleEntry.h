#ifndef TOVIKDICOMMODULEENTRY_H
#define TOVIKDICOMMODULEENTRY_H

// The one function the DICOM module exports, shared by the module and the
// program that loads it. Plain C types only: the module keeps its own copy
// of the model code it links, so nothing but the volume it makes crosses.

class tovikAcquisition;

// The entry's exported name.
#define TOVIK_DICOM_MODULE_ENTRY "tovikDicomModuleImport"

extern "C" {
// Receives the import's progress reports (text, completed fraction).
typedef void (*tovikDicomModuleProgress)(const char* text, float value);

// Imports the DICOM file or folder at `path` as DicomFileLoader3DAcquisition
// does and returns 0 with the new volume (owned by the caller) in *volume;
// or returns 1 with *volume null and the import's text in *error, a copy
// the caller frees with free(). Reports go to `progress` when it is not
// null. GUI thread only.
typedef int (*tovikDicomModuleImportFunction)(const char* path, tovikDicomModuleProgress progress,
                                              tovikAcquisition** volume, char** error);
}

#endif
