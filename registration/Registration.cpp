/*
 * Checks two volumes, computes their starting alignment and lets a RegistrationDriver refine it,
 * turning a std::exception on the way into a Failed outcome. The shorter run overloads and
 * runOnAcquisitions all end in the run that takes a parameter record, which owns both sample
 * buffers from its first lines. Its order is fixed: the centroids read the raw samples, so they
 * come before the buffers are released, and the pre-alignment needs the axis matching that
 * setImages establishes. Results reach the caller's matrices only after the final checks.
 */
#include "Registration.h"

#include "tovikFloatingAxisMatching.h"
#include "RegistrationDriver.h"
#include "RegistrationListener.h"
#include "tovikRegistrationMatrices.h"
#include "tovikRegistrationRecord.h"
#include "RegistrationParameters.h"
#include "tovikAcquisition.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char kAxisLetters[] = "xyz";

void checkVolume(const RegistrationVolume& volume, const char* which)
{
    for (int k = 0; k < 3; ++k) {
        if (volume.dimensions[k] < 2)
            throw std::runtime_error(std::string("Registration::run -> the ") + which + " volume has "
                                     + std::to_string(volume.dimensions[k]) + " voxel(s) along " + kAxisLetters[k]
                                     + "; at least 2 are needed");
        // Zero and negative spacings are refused because later steps multiply voxel indices by the
        // spacing and also divide millimetres by it.
        if (!std::isfinite(volume.spacing[k]) || !(volume.spacing[k] > 0.0))
            throw std::runtime_error(std::string("Registration::run -> the ") + which + " volume's spacing along "
                                     + kAxisLetters[k] + " is not a finite positive number of millimetres");
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(volume.directionCosines[k][c]))
                throw std::runtime_error(std::string("Registration::run -> the ") + which
                                         + " volume's direction cosines are not finite");
    }
    if (volume.samples == nullptr)
        throw std::runtime_error(std::string("Registration::run -> the ") + which
                                 + " volume has no working copy of its samples");
}

// Messages already in the "place -> text" form pass unchanged; any other gets a prefix, so "out of
// memory" becomes "Registration::run -> out of memory".
std::string failureText(const std::exception& e)
{
    const std::string what = e.what();
    if (what.find(" -> ") != std::string::npos)
        return what;
    return "Registration::run -> " + what;
}

} // namespace

tovikRegistrationOutcome Registration::run(const RegistrationVolume& reference, const RegistrationVolume& floating,
                                           double forward[16], double inverse[16], RegistrationListener* listener,
                                           PreAlignmentOptions options)
{
    RegistrationParameters parameters;
    parameters.setVerbose(false);
    return run(reference, floating, forward, inverse, listener, options, parameters);
}

tovikRegistrationOutcome Registration::run(const RegistrationVolume& reference, const RegistrationVolume& floating,
                                           double forward[16], double inverse[16], RegistrationListener* listener,
                                           const PreAlignmentOptions* options)
{
    return run(reference, floating, forward, inverse, listener, options ? *options : PreAlignmentOptions());
}

tovikRegistrationOutcome Registration::run(const RegistrationVolume& reference, const RegistrationVolume& floating,
                                           double forward[16], double inverse[16], RegistrationListener* listener,
                                           PreAlignmentOptions options, const RegistrationParameters& parameters)
{
    // The working copies are ours from here on, whatever happens.
    std::unique_ptr<std::uint16_t[]> referenceSamples(reference.samples);
    // Each buffer is freed with delete[], so it must come from new[], and the two records must not
    // point to the same one.
    std::unique_ptr<std::uint16_t[]> floatingSamples(floating.samples);

    tovikRegistrationOutcome outcome;
    identityMatrix4(forward);
    identityMatrix4(inverse);
    try {
        checkVolume(reference, "reference");
        checkVolume(floating, "floating");
        double cR[3], cF[3];
        // checkVolume has already refused a null buffer, so a count of 0 here can only mean that
        // all samples are zero.
        if (getCentroid(reference, cR[0], cR[1], cR[2]) == 0)
            throw std::runtime_error("Registration::run -> the reference volume has no voxel above 0");
        if (getCentroid(floating, cF[0], cF[1], cF[2]) == 0)
            throw std::runtime_error("Registration::run -> the floating volume has no voxel above 0");

        RegistrationDriver driver(parameters);
        driver.setListener(listener);
        // This call has to precede computePreAlignment: it works out the axis matching that
        // getAxisMatching hands over.
        driver.setImages(reference, cR, floating);
        // The driver holds its own images now.
        referenceSamples.reset();
        // Dropping the 16-bit copies now keeps them out of memory during the search. From here on
        // only the records' dimensions, spacings and directions may be read, since their sample
        // pointers dangle.
        floatingSamples.reset();

        std::vector<double> preAlignment(16);
        computePreAlignment(reference, floating, driver.getAxisMatching(), cR, cF, options, preAlignment.data());
        if (!isFiniteMatrix4(preAlignment.data()))
            throw std::runtime_error("Registration::run -> the pre-alignment is not finite");

        const RegistrationDriver::RunResult result = driver.run(preAlignment);

        // Both matrices are built in local arrays, so the caller's pair is replaced together or
        // not at all.
        double f[16], i[16];
        driver.getForwardMatrix(f);
        if (!isFiniteMatrix4(f))
            throw std::runtime_error("Registration::run -> the forward matrix is not finite");
        if (!driver.getInverseMatrix(i))
            throw std::runtime_error("Registration::run -> the forward matrix has no inverse");
        // Only "none" or "some" matters here, so the limit of 1 ends the count at the first voxel
        // found inside.
        if (driver.countOverlap(1) == 0)
            throw std::runtime_error("Registration::run -> no floating voxel lies inside the reference volume");
        std::copy(f, f + 16, forward);
        std::copy(i, i + 16, inverse);
        // A cancelled run has passed the same matrix and overlap checks as a completed one, so its
        // matrices are usable too.
        outcome.status = result == RegistrationDriver::RunResult::Cancelled ? tovikRegistrationStatus::Cancelled
                                                                            : tovikRegistrationStatus::Success;
        outcome.warnings = driver.getWarnings();
        outcome.metricValue = driver.getBestValue();
        outcome.evaluations = driver.getEvaluationCount();
    } catch (const std::exception& e) {
        outcome.status = tovikRegistrationStatus::Failed;
        outcome.message = failureText(e);
        identityMatrix4(forward);
        identityMatrix4(inverse);
        std::cerr << outcome.message << std::endl;
    }
    return outcome;
}

tovikRegistrationOutcome Registration::runOnAcquisitions(const tovikAcquisition& reference,
                                                         const tovikAcquisition& floating, double forward[16],
                                                         double inverse[16], RegistrationListener* listener,
                                                         PreAlignmentOptions options)
{
    RegistrationVolume records[2];
    const tovikAcquisition* volumes[2] = {&reference, &floating};
    std::unique_ptr<std::uint16_t[]> copies[2];
    for (int v = 0; v < 2; ++v) {
        tovikRegistrationRecord::fill(*volumes[v], records[v]);
        copies[v] = tovikRegistrationRecord::copySamples(*volumes[v]);
    }
    // The copies stay in unique_ptrs until both exist, so an exception while copying the second
    // volume still frees the first. After release, run is the owner.
    records[0].samples = copies[0].release();
    records[1].samples = copies[1].release();
    return run(records[0], records[1], forward, inverse, listener, options);
}

std::size_t Registration::getCentroid(const RegistrationVolume& volume, double& x, double& y, double& z)
{
    x = y = z = 0.0;
    std::size_t n = 0;
    if (volume.samples != nullptr) {
        const std::size_t w = volume.dimensions[0], h = volume.dimensions[1], d = volume.dimensions[2];
        const std::uint16_t* s = volume.samples;
        double sx = 0.0, sy = 0.0, sz = 0.0;
        // Samples are stored with x fastest, then y, then z, so one running pointer covers the
        // volume. Every non-zero voxel weighs the same whatever its value: two of them at x = 2
        // and x = 5 give x = 3.5.
        for (std::size_t k = 0; k < d; ++k)
            for (std::size_t j = 0; j < h; ++j)
                for (std::size_t i = 0; i < w; ++i, ++s)
                    if (*s != 0) {
                        sx += double(i);
                        sy += double(j);
                        sz += double(k);
                        ++n;
                    }
        if (n > 0) {
            x = sx / double(n);
            y = sy / double(n);
            z = sz / double(n);
        }
    }
    std::cout << "Registration::getCentroid total_pixels = " << n << '\n'
              << "Registration::getCentroid Centroid: (" << x << "," << y << "," << z << ")" << std::endl;
    return n;
}

// With reference directions equal to the identity and a floating x axis of {0, 1, 0}, row 1 dotted
// with row 0 puts 1 in out[4]: a step along floating x becomes a step along reference y.
void Registration::getOrientationMatrix(const double reference[3][3], const double floating[3][3], double out[16])
{
    identityMatrix4(out);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = reference[r][0] * floating[c][0] + reference[r][1] * floating[c][1]
                + reference[r][2] * floating[c][2];
}

void Registration::computePreAlignment(const RegistrationVolume& reference, const RegistrationVolume& floating,
                                       const tovikFloatingAxisMatching& matching, const double referenceCentroid[3],
                                       const double floatingCentroid[3], const PreAlignmentOptions& options,
                                       double out[16])
{
    // The driver's floating image is already permuted and mirrored, so the rotation must start
    // from the matched directions, not from those handed in.
    double matchedDirections[3][3];
    matching.matchedDirections(floating.directionCosines, matchedDirections);
    getOrientationMatrix(reference.directionCosines, matchedDirections, out);

    const double dimensions[3]
        = {double(floating.dimensions[0]), double(floating.dimensions[1]), double(floating.dimensions[2])};
    double target[3], source[3];
    if (options.useLandmarks) {
        for (int k = 0; k < 3; ++k)
            target[k] = options.landmarkReference[k];
        // Only the floating landmark is converted, because the reference volume keeps its own axis
        // order.
        matching.matchedMillimetres(options.landmarkFloating, dimensions, floating.spacing, source);
    } else {
        // Index and spacing are both brought to the matched order before they are multiplied;
        // mixing the orders would scale an index by another axis's spacing.
        double matchedIndex[3], matchedSpacing[3];
        matching.matchedIndex(floatingCentroid, dimensions, matchedIndex);
        matching.permute(floating.spacing, matchedSpacing);
        for (int k = 0; k < 3; ++k) {
            target[k] = reference.spacing[k] * referenceCentroid[k];
            source[k] = matchedSpacing[k] * matchedIndex[k];
        }
    }
    // The translation is target - R * source, so that R * source + translation lands exactly on
    // the target. With no rotation, a target of 50 mm and a source of 30 mm give 20 mm. The
    // rotation block must be filled first.
    for (int r = 0; r < 3; ++r)
        out[4 * r + 3] = target[r] - (out[4 * r] * source[0] + out[4 * r + 1] * source[1] + out[4 * r + 2] * source[2]);
}
