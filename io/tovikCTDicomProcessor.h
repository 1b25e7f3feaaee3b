#ifndef TOVIKCTDICOMPROCESSOR_H
#define TOVIKCTDICOMPROCESSOR_H

#include "tovikDicomProcessor.h"

#include <memory>

// CT volumes: 16-bit samples keep their stored values (not rescaled); the
// volume records the rescale of the last file read. A single file keeps the
// file's voxel order.
class tovikCTDicomProcessor : public tovikDicomProcessor {
public:
    explicit tovikCTDicomProcessor(const std::string& path);
    ~tovikCTDicomProcessor() override;

    // The Modality (0008,0060) of the file that `reader` read is "CT"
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
