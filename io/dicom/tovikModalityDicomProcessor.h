#ifndef TOVIKMODALITYDICOMPROCESSOR_H
#define TOVIKMODALITYDICOMPROCESSOR_H

#include "tovikDicomProcessor.h"

#include <memory>

// What the processors of the modality families (CT, MR/NM, PT) share: each
// owns the one volume it builds and hands it to the caller of getAcquisition
// once processDicomImage has finished. A family is told apart by its
// Modality: the codes it accepts, the volume's type and the conversion of
// 16-bit samples. A single file is stored as read; a folder is reported and
// reoriented to LPS (a family may do more after either).
class tovikModalityDicomProcessor : public tovikDicomProcessor {
public:
    struct Modality {
        const char* code; // accepted Modality (0008,0060) value
        const char* otherCode; // a second accepted value, or null
        int acquisitionType; // the volume's AcquisitionType
        Conversion conversion;
        const char* fileOperation; // names the single-file step in error texts
    };

    tovikModalityDicomProcessor(const std::string& path, const Modality& modality);
    ~tovikModalityDicomProcessor() override;

    tovikAcquisition* getAcquisition() override;
    void processFile() override;
    int processDicomDirectory() override;
    void createAcquisition() override;
    bool processPixelData(std::uint32_t& bytes) override;
    bool checkModality() override;
    void releaseResources() override;

protected:
    // The Modality of the file that `reader` read is one of the family's
    // codes (compared exactly, case included); false without Modality.
    static bool accepts(const gdcm::ImageReader& reader, const Modality& modality);

    const Modality& modality;
    std::unique_ptr<tovikAcquisition> acquisition;
};

#endif
