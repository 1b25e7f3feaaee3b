// The DICOM import as a module: the program loads it at its first DICOM open
// (io/tovikDicomModule.h) and calls this one function.
#include "DicomFileLoader3DAcquisition.h"
#include "tovikDicomModuleEntry.h"
#include "tovikImportProgress.h"

#include <exception>

// strdup: the caller frees the copy with free().
#include <string.h>

extern "C" __attribute__((visibility("default"))) int
tovikDicomModuleImport(const char* path, tovikDicomModuleProgress progress, tovikAcquisition** volume, char** error)
{
    *volume = nullptr;
    *error = nullptr;
    // This module's own copy of the receiver hands the reports on to the
    // program's, for this import only.
    if (progress)
        setImportProgressReceiver([progress](const std::string& text, float value) { progress(text.c_str(), value); });
    int result = 1;
    try {
        DicomFileLoader3DAcquisition loader(path);
        *volume = loader.loadImage();
        result = 0;
    } catch (const std::exception& failure) {
        *error = strdup(failure.what());
    } catch (...) {
        *error = strdup("tovikDicomModuleImport -> The import failed for a reason it did not name.");
    }
    setImportProgressReceiver(nullptr);
    return result;
}
