#include "DicomFileLoader3DAcquisition.h"

#include "tovikDicomReader.h"
#include "tovikOutOfMemory.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

DicomFileLoader3DAcquisition::DicomFileLoader3DAcquisition(const std::string& path,
                                                           tovikImportProgressReceiver progress)
    : path(path), progress(std::move(progress))
{
}

tovikAcquisition* DicomFileLoader3DAcquisition::loadImage()
{
    auto reader = std::make_unique<tovikDicomReader>(progress);
    try {
        reader->importDicomImage(path);
    } catch (const std::runtime_error& error) {
        // Deleting the reader deletes the processor and its unfinished volume.
        const std::string text = error.what();
        reader.reset();
        throw std::runtime_error(text);
    } catch (const tovikMemoryRefusal&) {
        // Refused before the samples were allocated: what it needs and what
        // there is room for reach the user as they are.
        reader.reset();
        throw;
    } catch (const std::bad_alloc&) {
        // Thrown by the DICOM library as well as by the import itself.
        reader.reset();
        throw std::runtime_error("DicomFileLoader3DAcquisition::loadImage -> Not enough memory to import " + path
                                 + "!");
    }
    tovikAcquisition* acquisition = reader->getAcquisition();
    reader.reset();
    return acquisition;
}
