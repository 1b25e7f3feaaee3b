#ifndef REGISTRATION_H
#define REGISTRATION_H

#include "PreAlignmentOptions.h"
#include "tovikRegistrationOutcome.h"
#include "RegistrationVolume.h"

#include <cstddef>

class tovikFloatingAxisMatching;
class RegistrationListener;
class RegistrationParameters;
class tovikAcquisition;

// The door into the registration engine: co-registers a floating volume onto
// a reference volume and hands back two 4 x 4 matrices, 16 doubles in row
// order (element 4r + c, translation in elements 3, 7, 11, last row
// 0, 0, 0, 1):
//   forward: a floating voxel index (x, y, z, 1), in the floating volume's
//            axis order as handed in, to a reference voxel index;
//   inverse: the opposite.
//
// Steps: the floating volume's voxel axes are matched to the reference's
// (permuted and mirrored, tovikFloatingAxisMatching); the pre-alignment M0 maps
// matched floating millimetres to reference millimetres, its rotation the
// two volumes' direction cosines and its translation moving the floating
// centroid of non-zero voxels (or the floating landmark) onto the
// reference's; then the coarse-to-fine levels of the driver refine a rigid
// transform about the reference centroid.
//
// Runs on the calling thread (metric workers start and end inside each
// evaluation). Never throws: every failure is reported in the outcome, and
// the samples of both records are released on every path.
class Registration {
public:
    Registration() = default;
    ~Registration() = default;

    // With the built-in parameter defaults and no progress texts. On
    // Success and Cancelled the arrays hold the best parameters found (on a
    // cancel, the best point of the level that was running); on Failed they
    // hold the identity, which is not a registration result.
    //
    // Failures: a volume with a dimension below 2, a spacing that is not
    // finite and positive, direction cosines that are not finite, a null
    // working copy, no voxel above 0 (nothing to align), a level or the
    // sampled floating image with fewer than 2 voxels along an axis, a
    // metric that gives no finite value, matrices that are not finite or
    // not invertible, no floating voxel inside the reference at the end, and
    // errors of the image library or of memory.
    tovikRegistrationOutcome run(const RegistrationVolume& reference, const RegistrationVolume& floating,
                                 double forward[16], double inverse[16], RegistrationListener* listener,
                                 PreAlignmentOptions options);
    // The same; a null options pointer means centroid pre-alignment.
    tovikRegistrationOutcome run(const RegistrationVolume& reference, const RegistrationVolume& floating,
                                 double forward[16], double inverse[16], RegistrationListener* listener,
                                 const PreAlignmentOptions* options);
    // The same with a caller's parameter record, used as given (verbose
    // included).
    tovikRegistrationOutcome run(const RegistrationVolume& reference, const RegistrationVolume& floating,
                                 double forward[16], double inverse[16], RegistrationListener* listener,
                                 PreAlignmentOptions options, const RegistrationParameters& parameters);

    // Fills two records from the volumes, each with its own working copy of
    // the samples, and runs as above.
    tovikRegistrationOutcome runOnAcquisitions(const tovikAcquisition& reference, const tovikAcquisition& floating,
                                               double forward[16], double inverse[16], RegistrationListener* listener,
                                               PreAlignmentOptions options);

    // Mean voxel index (x, y, z) of the non-zero samples, in the volume's own
    // axis order; returns their count (0: the centroid is left at 0, 0, 0).
    // Writes the count and the centroid on standard output.
    static std::size_t getCentroid(const RegistrationVolume& volume, double& x, double& y, double& z);

    // The rotation block Dref Dflt^T (element 4r + c = row r of Dref dotted
    // with row c of Dflt) in a 4 x 4 with zero translation: it turns
    // millimetre vectors along the floating axes into vectors along the
    // reference axes.
    static void getOrientationMatrix(const double reference[3][3], const double floating[3][3], double out[16]);

    // The pre-alignment M0 for the matched floating image: rotation from the
    // reference directions and the matched floating directions; translation
    // (reference millimetres) moving the floating centroid, or with
    // useLandmarks the floating landmark, onto the reference's. Centroids are
    // voxel indices of the volumes as handed in; the landmarks millimetres
    // along their axes as handed in.
    static void computePreAlignment(const RegistrationVolume& reference, const RegistrationVolume& floating,
                                    const tovikFloatingAxisMatching& matching, const double referenceCentroid[3],
                                    const double floatingCentroid[3], const PreAlignmentOptions& options,
                                    double out[16]);
};

#endif
