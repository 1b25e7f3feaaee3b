#ifndef HEADFIXTURE_H
#define HEADFIXTURE_H

// Registration fixtures on a real head: the MNI single-subject T1 template of
// Debian's mricron-data, moved by known rigid transforms and resampled, as is
// (MR/MR) or turned PET-like (blurred, intensities remapped
// non-monotonically, coarser grid). Shared by the accuracy test and the
// accuracy benchmark.
//
// Frames: a Volume's voxel (i, j, k) lies at (i sx, j sy, k sz) millimetres
// (no origin), its axes the patient axes (identity direction cosines) unless
// a record says otherwise.

#include "RegistrationVolume.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace headfixture {

struct Volume {
    int dims[3] = {0, 0, 0};
    double spacing[3] = {1.0, 1.0, 1.0};
    std::vector<float> voxels; // x fastest

    std::size_t count() const { return std::size_t(dims[0]) * dims[1] * dims[2]; }
    float& at(int i, int j, int k) { return voxels[i + std::size_t(dims[0]) * (j + std::size_t(dims[1]) * k)]; }
    float at(int i, int j, int k) const { return voxels[i + std::size_t(dims[0]) * (j + std::size_t(dims[1]) * k)]; }
    // Trilinear value at a point in millimetres; 0 outside the voxel centres' box.
    float sample(double x, double y, double z) const;
    float maximum() const;
};

// The template as stored (181 x 217 x 181, 1 mm, values 0..255). Path:
// /usr/share/mricron/templates/ch2.nii.gz, read through zlib. Returns false
// with a reason when it is missing or not the expected file.
bool loadMniHead(Volume& out, std::string& error);

// Shrunk by integer factors per axis: new voxel i lies where old voxel i f
// lay (same millimetre frame) and holds the mean of the old voxels around it.
Volume boxShrink(const Volume& source, int fx, int fy, int fz);

// Separable Gaussian blur of full width at half maximum `fwhm` millimetres.
Volume blur(const Volume& source, double fwhm);

// Maps T1 intensities (0..255) to a PET-like uptake: grey matter brightest,
// white matter lower, CSF and scalp low; not monotonic in the input.
void remapPetLike(Volume& volume);

// A rigid map from floating millimetres to reference millimetres:
// x -> R (x - floatingCentre) + centre + translation, R the turn by
// angles[2] degrees about z after the turn by angles[0] about x after the
// turn by angles[1] about y (each right-handed, made from its axis and
// angle, not from any closed form of the engine's). floatingCentre is the
// point of the floating grid that lands on the reference's centre before the
// motion (equal to centre when both grids cover the same box). The accuracy
// checks compare where the registration puts the voxels with where this map
// puts them, whatever the engine's own parametrisation.
struct Rigid {
    double angles[3] = {0, 0, 0};
    double translation[3] = {0, 0, 0};
    double centre[3] = {0, 0, 0};
    double floatingCentre[3] = {0, 0, 0};
    void rotation(double r[9]) const; // row order
    void apply(const double in[3], double out[3]) const;
};

// `count` transforms from a fixed seed: translations uniform in
// [-maxTranslation, maxTranslation] mm, angles in [-maxAngle, maxAngle]
// degrees, about `centre`.
std::vector<Rigid> seededTransforms(int count, std::uint32_t seed, double maxTranslation, double maxAngle,
                                    const double centre[3]);

// The floating volume on a grid of `dims` x `spacing` whose voxel p shows the
// source at g(p mm): the source moved by the inverse of g.
Volume resampleMoved(const Volume& source, const Rigid& g, const int dims[3], const double spacing[3]);

// Centre (mm) of the voxels above `threshold`.
void centreOfMass(const Volume& volume, float threshold, double centre[3]);

// A stored copy of a volume whose voxel axes are permuted and mirrored:
// stored axis b runs along volume axis axis[b], reversed when flip[b]. The
// direction cosines of the stored copy are written to `directions` (given
// that the volume's axes are the patient axes).
Volume storeWithAxes(const Volume& volume, const int axis[3], const bool flip[3], double directions[3][3]);
// The volume index of stored voxel q (inverse bookkeeping of storeWithAxes).
void unstoredIndex(const Volume& volume, const int axis[3], const bool flip[3], const double q[3], double index[3]);

// An engine record of the volume: values times `scale`, rounded, clamped to
// 16 bits, in a working copy allocated with array new (the engine releases it).
RegistrationVolume makeRecord(const Volume& volume, float scale, const double directions[3][3] = nullptr);

struct Error {
    double mean = 0.0;
    double max = 0.0;
    long voxels = 0;
};

// Where floating voxel q truly lies in reference millimetres when `floating`
// was made by resampleMoved with g: g(q times the floating spacing).
std::function<void(const double[3], double[3])> movedTruth(const Volume& floating, const Rigid& g);

// Target registration error in millimetres of the reference over the voxels
// of `floating` (caller order) whose value exceeds `threshold`: the distance
// between where `forward` (floating index to reference index) puts them and
// where `truth` (floating index to reference millimetres) says they are.
Error targetRegistrationError(const double forward[16], const Volume& floating, float threshold,
                              const double referenceSpacing[3],
                              const std::function<void(const double[3], double[3])>& truth);

} // namespace headfixture

#endif
