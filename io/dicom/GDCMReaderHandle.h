#ifndef GDCMREADERHANDLE_H
#define GDCMREADERHANDLE_H

#include <gdcmDataSet.h>
#include <gdcmFile.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>

#include <memory>
#include <string>

// The DICOM file a processor is reading: the reader that read it and views
// into the reader's file, data set and image (valid as long as `reader`).
struct GDCMReaderHandle {
    std::unique_ptr<gdcm::ImageReader> reader;
    std::string fileName; // the file read
    const gdcm::File* file = nullptr;
    const gdcm::DataSet* dataSet = nullptr;
    const gdcm::Image* image = nullptr;
    // The native Pixel Data value holds every byte its length declares (see
    // tovikReadDicomImageSafely); always true for encapsulated data.
    bool pixelDataComplete = false;
};

#endif
