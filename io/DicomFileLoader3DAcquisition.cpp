/*
 * Imports a DICOM image from the stored path through a reader that lives for one call, and returns
 * the volume as a raw pointer.
 */
#include "DicomFileLoader3DAcquisition.h"

#include "tovikDicomReader.h"

#include <memory>
#include <stdexcept>

DicomFileLoader3DAcquisition::DicomFileLoader3DAcquisition(const std::string& path) : path(path) { }

tovikAcquisition* DicomFileLoader3DAcquisition::loadImage()
{
    auto reader = std::make_unique<tovikDicomReader>();
    try {
        reader->importDicomImage(path);
    } catch (const std::runtime_error& error) {
        // Deleting the reader deletes the processor and its unfinished volume.
        const std::string text = error.what();
        reader.reset();
        // Callers get a plain runtime_error with the same text; a derived type is lost.
        throw std::runtime_error(text);
    }
    // Fetched while the reader still exists; the volume must outlive it.
    tovikAcquisition* acquisition = reader->getAcquisition();
    reader.reset();
    return acquisition;
}
