#ifndef TOVIKDICOMVALUERULE_H
#define TOVIKDICOMVALUERULE_H

#include <algorithm>
#include <cmath>
#include <cstdint>

// What the stored words of a DICOM image stand for: the one rule of every
// modality (CT, MR, NM, PT) and of both word sizes read (8 and 16 bits
// allocated).
//
//   stored = the word with its bits above Bits Stored cleared, read as a
//            two's-complement number of Bits Stored bits when Pixel
//            Representation is 1, as an unsigned number otherwise;
//   value  = stored x Rescale Slope + Rescale Intercept (1 and 0 for a file
//            that has neither), in the units of the source (HU for CT).
//
// Bits Stored is taken within 1 .. Bits Allocated. The import keeps every
// value through the volume's value map (tovikAcquisition::valueOf): CT
// samples are the stored values, the map carrying the rescale; MR, NM and PT
// samples are the values themselves where they are whole numbers that fit
// 16 bits, spread over 0..65535 otherwise.
struct tovikDicomValueRule {
    tovikDicomValueRule(unsigned bitsAllocated, unsigned bitsStored, bool isSigned, double slope, double intercept)
        : bits(std::clamp<unsigned>(bitsStored, 1, std::clamp<unsigned>(bitsAllocated, 1, 16))),
          mask((std::uint32_t(1) << bits) - 1),
          signBit(std::uint32_t(1) << (bits - 1)),
          isSigned(isSigned),
          lowest(isSigned ? -static_cast<std::int32_t>(signBit) : 0),
          highest(static_cast<std::int32_t>(isSigned ? signBit - 1 : mask)),
          slope(slope),
          intercept(intercept)
    {
    }

    std::int32_t stored(std::uint32_t word) const
    {
        word &= mask;
        const std::int32_t v = static_cast<std::int32_t>(word);
        return isSigned && (word & signBit) ? v - static_cast<std::int32_t>(mask + 1) : v;
    }
    double value(std::uint32_t word) const { return stored(word) * slope + intercept; }
    // The rescale adds a whole number only: every value is a whole number.
    bool addsWholeNumber() const
    {
        return slope == 1.0 && intercept == std::trunc(intercept) && std::fabs(intercept) <= 1e9;
    }

    unsigned bits; // Bits Stored as read
    std::uint32_t mask, signBit;
    bool isSigned;
    std::int32_t lowest, highest; // the stored values a word can hold
    double slope, intercept;
};

#endif
