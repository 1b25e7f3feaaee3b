#ifndef TOVIKPROFILEFUNCTIONS_H
#define TOVIKPROFILEFUNCTIONS_H

// Numeric helpers of the meninges fitting and the grey/white-matter
// statistics: a separable Gaussian blur of a whole 16-bit volume, the 7-tap
// smoothing of an intensity profile, its peaks and valleys, and the darkest
// of a set of profile positions. Free functions without state.
//
// Volumes: unsigned 16-bit samples, x fastest, then y, then z (voxel
// (x, y, z) at x + dx * (y + dy * z)). Profiles: floats, index 0 nearest the
// surface, one sample per millimetre inward.

#include <cstdint>
#include <vector>

// Three passes (x, y, z) with the kernel w(c) = exp(-c^2 / (2 sigma^2)) /
// (sqrt(2 pi) sigma), c = -radius..radius, not rescaled to sum 1; taps
// outside the volume are skipped. The x and y passes truncate, the z pass
// rounds half away from zero; sums are clamped to 0..65535. Returns a new
// array of dx * dy * dz samples that the caller releases with delete[]
// (an empty array when a dimension is 0). A negative radius gives zeros.
// A large volume is blurred by up to eight threads, each pass split into
// parts that write their own samples: the same samples as one thread.
std::uint16_t* gaussianBlurVolume(const std::uint16_t* samples, std::uint16_t dx, std::uint16_t dy, std::uint16_t dz,
                                  float sigma, int radius);
// The same with its own sigma and radius (in voxels) along each axis.
std::uint16_t* gaussianBlurVolume(const std::uint16_t* samples, std::uint16_t dx, std::uint16_t dy, std::uint16_t dz,
                                  const float sigma[3], const int radius[3]);
// The same blur in single precision: nothing truncated or rounded between
// or after the passes, and each axis's kernel scaled to sum 1, so the
// interior of a constant volume keeps its value (taps outside the volume
// are still skipped: the border darkens). An empty vector when a dimension
// is 0; zeros for a negative radius.
std::vector<float> gaussianBlurVolumeExact(const std::uint16_t* samples, std::uint16_t dx, std::uint16_t dy,
                                           std::uint16_t dz, const float sigma[3], const int radius[3]);
// A blur given in millimetres as voxels along each axis of a grid whose
// voxel sides are spacing (mm): sigma_i = sigmaMillimetres / s_i and radius_i
// = radiusMillimetres / s_i rounded up, at least 1, so that the blur reaches
// as far in millimetres along a coarse axis as along a fine one. At 1 mm
// this is the voxel blur itself (sigma 2 mm, radius 4 mm: sigma 2, radius
// 4). A side that is not a positive number counts as 1 mm.
void millimetreBlurInVoxels(const float spacing[3], float sigmaMillimetres, float radiusMillimetres, float sigma[3],
                            int radius[3]);
// The sum of that kernel's weights: one pass multiplies a constant volume by
// it (about 0.977 at sigma 2, radius 4), so the blur's interior samples are
// the local mean times its cube.
float gaussianBlurGain(float sigma, int radius);

// Replaces the profile by its smoothing with the weights 0.006, 0.061,
// 0.242, 0.383, 0.242, 0.061, 0.006; taps beyond the ends are skipped.
void smoothProfile(std::vector<float>& profile);

// Indices of the profile's peaks and valleys, each ascending; a plateau
// reached by a rise and left by a fall gives its last position.
void findPeaksAndValleys(const std::vector<float>& profile, std::vector<int>& peaks, std::vector<int>& valleys);

// The smallest profile value among the listed indices (truncated to int)
// and its index; -1 for an empty list. A later value replaces the running
// minimum only when it is below the minimum's integer part.
void findMinimum(const std::vector<float>& profile, const std::vector<int>& indices, int& minValue, int& minIndex);

#endif
