#ifndef TOVIKREADDICOMIMAGESAFELY_H
#define TOVIKREADDICOMIMAGESAFELY_H

#include <string>

namespace gdcm {
class ImageReader;
}

// Reads one file with GDCM's image reader, guarded against the malformed
// files on which the library asserts (and so would end the program), writes
// past its buffers or allocates far beyond the file, instead of failing. The
// file is read from disk once: its bytes are checked (checkDicomBuffer), then
// refused when they are malformed or hold a combination of elements the
// image reader cannot survive, and only then parsed by GDCM from the same
// bytes.
//
// Returns false when the file is refused or the image reader fails; the
// reader then holds no usable image and `problem` says why.
// `pixelDataComplete` tells whether the file holds as many bytes of native
// Pixel Data as the element declares (a value cut short is refused, so it is
// true after every successful read).
bool tovikReadDicomImageSafely(const std::string& path, gdcm::ImageReader& reader, bool& pixelDataComplete,
                               std::string& problem);
bool tovikReadDicomImageSafely(const std::string& path, gdcm::ImageReader& reader, bool& pixelDataComplete);

#endif
