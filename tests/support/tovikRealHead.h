#ifndef TOVIKREALHEAD_H
#define TOVIKREALHEAD_H

// The single-subject T1 head of Debian's mricron-data (181 x 217 x 181,
// 1 mm, uint8), read by nibabel (an independent reader) into 16-bit samples,
// x fastest, through a raw file named `rawName` in the test output folder,
// made per process (the test cases of one program run side by side) and
// removed once read; an MR volume, as the program's NIfTI import describes
// every NIfTI volume. Null when nibabel or the file is missing;
// kRealHeadPath tells which. loadFile reads another volume of the same grid
// (the brain mask). studyThreshold gives the noise threshold the program
// opens a study of a volume at.

#include "AcquisitionType.h"
#include "tovikAcquisition.h"
#include "tovikVolumeHistogram.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace tovikRealHead {

const char* const kRealHeadPath = "/usr/share/mricron/templates/ch2.nii.gz";
// The same head's brain alone (zero outside the brain).
const char* const kBrainPath = "/usr/share/mricron/templates/ch2bet.nii.gz";

inline bool installed()
{
    std::ifstream probe(kRealHeadPath);
    return bool(probe);
}

inline std::unique_ptr<tovikAcquisition> loadFile(const std::string& path, const std::string& rawName)
{
    const std::string raw
        = std::string(TOVIK_TEST_OUTPUT_DIR) + "/" + std::to_string(static_cast<long>(getpid())) + "-" + rawName;
    const std::string command = "/usr/bin/python3 -c \"import nibabel as nib, numpy as np; "
                                "d = np.asarray(nib.load('"
        + path + "').dataobj); open('" + raw + "', 'wb').write(d.astype('<u2').tobytes(order='F'))\"";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    std::ifstream in(raw, std::ios::binary);
    const std::uint16_t dims[3] = {181, 217, 181};
    const size_t n = size_t(dims[0]) * dims[1] * dims[2];
    std::unique_ptr<std::uint16_t[]> samples(new std::uint16_t[n]);
    in.read(reinterpret_cast<char*>(samples.get()), std::streamsize(2 * n));
    const bool read = bool(in);
    in.close();
    std::remove(raw.c_str());
    if (!read)
        return nullptr;
    std::unique_ptr<tovikAcquisition> volume(new tovikAcquisition);
    volume->type = MRI_T1_T2_ACQUISITION;
    for (std::uint16_t i = 0; i < 3; ++i) {
        volume->setDimensions(i, dims[i]);
        volume->setPixelSpacing(i, 1.0);
    }
    volume->setData(samples.release());
    volume->setDataSize(2 * n);
    return volume;
}

inline std::unique_ptr<tovikAcquisition> load(const std::string& rawName)
{
    return loadFile(kRealHeadPath, rawName);
}

// The noise threshold a study of `volume` opens at, and the one the
// reformatting dialog then builds the head surface and measures at, until
// the user moves it: the noise floor the study model sets when it opens the
// study, by the model's own function, so that these tests follow the rule
// the program has (the window test of the reformatting dialog checks that
// the model sets this level).
inline int studyThreshold(const tovikAcquisition& volume)
{
    return tovikVolumeHistogram::noiseFloor(volume);
}

} // namespace tovikRealHead

#endif
