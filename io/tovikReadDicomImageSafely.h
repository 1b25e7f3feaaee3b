#ifndef READ_DICOM_IMAGE_SAFELY_H
#define READ_DICOM_IMAGE_SAFELY_H

#include <string>

namespace gdcm {
class ImageReader;
}

// Reads one file with GDCM's image reader, guarded against the malformed
// files on which the library asserts (and so would end the program) instead
// of failing: the file's structure is checked first (checkDicomFile), and
// the file is refused when it is malformed or holds a combination of
// elements the image reader cannot survive.
//
// Returns false when the file is refused or the image reader fails; the
// reader then holds no usable image. `pixelDataComplete` tells whether the
// file really holds as many bytes of native Pixel Data as the element
// declares: the image reader pads a truncated value with zeros and reports
// success, so a short file is only caught here.
bool tovikReadDicomImageSafely(const std::string& path, gdcm::ImageReader& reader, bool& pixelDataComplete);

#endif
