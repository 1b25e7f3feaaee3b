#ifndef TOVIKPETDICOMPROCESSOR_H
#define TOVIKPETDICOMPROCESSOR_H

#include "tovikDicomProcessor.h"

#include <memory>

// PT volumes: 16-bit samples are rescaled with each file's own slope and
// intercept. A single file keeps the file's voxel order.
class tovikPETDicomProcessor : public tovikDicomProcessor {
public:
    explicit tovikPETDicomProcessor(const std::string& path);
    ~tovikPETDicomProcessor() override;

    // The Modality (0008,0060) of the file that `reader` read is "PT"
    // (compared exactly, case included); false without Modality.
    static bool canHandle(const gdcm::ImageReader& reader);

    tovikAcquisition* getAcquisition() override;
    void processFile() override;
    int processDicomDirectory() override;
    void createAcquisition() override;
    bool processPixelData(std::uint32_t& bytes) override;
    bool checkModality() override;
    void releaseResources() override;

private:
    std::unique_ptr<tovikAcquisition> acquisition;
};

#endif
