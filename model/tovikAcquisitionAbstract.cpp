#include "tovikAcquisitionAbstract.h"

#include <iostream>
#include <mutex>

std::uint16_t tovikAcquisitionAbstract::idCounter = 0;

namespace {
std::uint16_t takeId()
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> held(lock);
    return tovikAcquisitionAbstract::idCounter++;
}
} // namespace

tovikAcquisitionAbstract::tovikAcquisitionAbstract() : type(NO_ACQUISITION), id(takeId()) { }

tovikAcquisitionAbstract::~tovikAcquisitionAbstract() = default;

void tovikAcquisitionAbstract::printAttributes()
{
    std::cout << "************************* tovikAcquisitionAbstract Attributes *************************" << std::endl;
    std::cout << "Acquisition path: " << acquisitionPath << std::endl;
    switch (type) {
    case NO_ACQUISITION:
        std::cout << "Type: NO_ACQUISITION" << std::endl;
        break;
    case MRI_T1_T2_ACQUISITION:
        std::cout << "Type: MRI_T1_T2_ACQUISITION" << std::endl;
        break;
    case PET_ACQUISITION:
        std::cout << "Type: PET_ACQUISITION" << std::endl;
        break;
    default:
        break;
    }
    std::cout << "Modality: " << modality << std::endl;
    std::cout << std::string(86, '*') << std::endl;
}
