#ifndef TOVIKDICOMREADER_H
#define TOVIKDICOMREADER_H

#include "tovikImportProgress.h"

#include <memory>
#include <string>

namespace gdcm {
class ImageReader;
}
class tovikAcquisition;
class tovikDicomProcessor;

// Entrance of a DICOM import: checks the path, reads one probe file (the
// file itself, or the first file of the folder's chosen series), picks the
// modality processor from its Modality (MR or NM, then PT, then CT) and lets
// it build the volume. Failures are std::runtime_error with the class and
// operation in the text; the unfinished volume dies with the processor.
class tovikDicomReader {
public:
    // An import whose folder reading reports its progress to `progress`.
    explicit tovikDicomReader(tovikImportProgressReceiver progress = {});
    ~tovikDicomReader();

    tovikDicomReader(const tovikDicomReader&) = delete;
    tovikDicomReader& operator=(const tovikDicomReader&) = delete;

    // Imports a file or a folder (searched recursively).
    void importDicomImage(std::string path);
    // Reads `file` as the probe.
    void readDicomFile(const std::string& file);
    // Makes the processor for `path` from the probe's Modality.
    void createDicomProcessor(const std::string& path);
    // The imported volume; valid after a successful import. The reader's
    // caller takes it over before the reader is deleted.
    tovikAcquisition* getAcquisition();
    // Frees the probe and the processor.
    void release();

private:
    std::unique_ptr<gdcm::ImageReader> probeReader;
    std::unique_ptr<tovikDicomProcessor> processor;
    std::string path;
    std::string probeFile;
    tovikImportProgressReceiver progress;
};

#endif
