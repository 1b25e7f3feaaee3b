#ifndef NIFTIFILELOADER3DACQUISITION_H
#define NIFTIFILELOADER3DACQUISITION_H

#include "tovikAcquisition.h"
#include "tovikImportProgress.h"

#include <cstdint>
#include <string>
#include <utility>

class NiftiReader;

// Imports one NIfTI-1 file ("n+1" single file, or "ni1" header with its .img)
// or Analyze 7.5 pair into a new volume of 16-bit samples in the LPS patient
// frame. Made on the caller's stack; holds no state.
//
// What the volume gets:
//   - type MRI_T1_T2_ACQUISITION, modality "---", origin (0, 0, 0) mm;
//   - pixelSpacing |pixdim[1..3]| in mm (1 where pixdim is 0 or not finite,
//     said in importNotes); a size outside 0.001 to 1000 mm is refused;
//   - orientation: the sform affine when sform_code != 0, else the quaternion
//     when qform_code > 0, else (and always for Analyze) the NIfTI default,
//     voxel axes along the NIfTI x (right), y (anterior), z (superior) axes;
//     the voxel axes are then brought to LPS order: voxel x runs towards the
//     patient's left, y posterior, z superior, every axis the positive way
//     (slice axis included), dirCos rows unit length; for Analyze, whose
//     files do not settle left and right, importNotes says what is assumed;
//   - samples: v = stored x scl_slope + scl_inter (unscaled when scl_slope is
//     0 or not finite), clamped to the calibration window when there is one
//     (cal_min < cal_max, not both 0). When every finite v is a whole number
//     that fits, the sample is v less cal_min with a window, else v less the
//     volume's minimum when that minimum is negative, else v. Otherwise (a
//     float map of 0..1, values beyond 16 bits) the finite range (the window,
//     or the smallest to the largest v) is spread linearly over 0..65535,
//     rounded to the nearest sample. NaN and infinities give 0. The volume
//     keeps what a sample stands for (tovikAcquisition::getValueSlope and
//     getValueOffset), so every value is recovered within half a step.
//
// Datatypes read: 2 (uint8), 256 (int8), 4 (int16), 512 (uint16), 8 (int32),
// 16 (float32), either byte order. At most kMaxSampleBytes of samples, the
// size limit of every volume (tovikAcquisition).
class NiftiFileLoader3DAcquisition {
public:
    // An import that reports its progress to `progress` (none: no reports),
    // called on the thread that calls loadImage.
    explicit NiftiFileLoader3DAcquisition(tovikImportProgressReceiver progress = {}) : m_progress(std::move(progress))
    {
    }

    // Largest sample buffer the import makes, in bytes (2 per voxel).
    static constexpr std::uint64_t kMaxSampleBytes = tovikAcquisition::kMaxSampleBytes;

    // The new volume, owned by the caller (delete it); null when the file
    // cannot be read or is not a 3-D volume of a supported type, the reason
    // printed (the header failure and datatype lines on standard output, the
    // other reasons on standard error). Never leaves a partial volume behind.
    //
    // The voxels are read in blocks of about 8 MB, and the read's progress
    // goes to the loader's receiver before the first block and after each:
    // what the receiver throws (the main window's stop when it closes
    // during the read) ends the read there and leaves loadImage as it was
    // thrown, with no volume and nothing held.
    //
    // Throws tovikMemoryRefusal instead when the open of the volume would
    // not fit the memory the process may still take (tovikStudyMemory):
    // asked once the header is read and the file is known to hold the
    // voxels, before any sample is read.
    tovikAcquisition* loadImage(const std::string& path);
    // The same, with the reason of a null result in `reason` (a sentence in
    // plain words without a full stop; empty after success).
    tovikAcquisition* loadImage(const std::string& path, std::string& reason);

    // Reads the voxels as elements of type T (one of uint8, int16, uint16,
    // int32, float) from a reader after a successful readHeader and builds the
    // volume. Null, with the reason on standard error, when the dimensions or
    // the voxel data do not make a volume; tovikMemoryRefusal as loadImage.
    template <typename T> tovikAcquisition* loadTypedImage(NiftiReader& reader, const std::string& path);

private:
    tovikImportProgressReceiver m_progress;
};

#endif
