/*
 * Gives a volume its unopened starting identity and prints its path, type and modality.
 */
#include "tovikAcquisitionAbstract.h"

#include <iostream>

tovikAcquisitionAbstract::tovikAcquisitionAbstract() : type(NO_ACQUISITION), id(kNoStudy) { }

// Virtual in the class, so deleting through a base pointer also releases what the derived volume
// owns.
tovikAcquisitionAbstract::~tovikAcquisitionAbstract() = default;

// Not virtual: called through a base pointer it prints these lines only, even for a
// tovikAcquisition.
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
