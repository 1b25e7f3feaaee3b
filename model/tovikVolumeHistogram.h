#ifndef TOVIKVOLUMEHISTOGRAM_H
#define TOVIKVOLUMEHISTOGRAM_H

#include <cstdint>
#include <vector>

class tovikAcquisition;

// Levels taken from the histogram of a volume's samples. Every level is a
// raw sample (not a value of the volume's value map); a sample is background
// below the level and kept at or above it.
namespace tovikVolumeHistogram {

// How many samples hold each value: 65536 entries, index = sample. All zero
// for a volume without samples.
std::vector<double> sampleCounts(const tovikAcquisition& volume);

// The level that splits the counts into [0, t) and [t, end) with the largest
// variance between the two classes (Otsu 1979, "A threshold selection method
// from gray-level histograms"); of equal splits the lowest. 0 when the counts
// hold fewer than two values.
int otsuLevel(const std::vector<double>& counts);
int otsuLevel(const tovikAcquisition& volume);

// The level above the noise of a noisy background, or 0 when the background
// is clean (one value, as in a masked or zero-filled volume) or no noisy
// background is found; always below the tissue, so dark tissue is kept.
// The rule:
//   1. the lowest value present, f, is set aside: a fill (zeros outside a
//      scanner's field of view, a masked background) is not noise;
//   2. the split s = otsuLevel of the other counts parts the background
//      from the tissue; the counts are smoothed over 1 + 2 floor((s - f) /
//      128) values (a value present only every few steps, as in a rescaled
//      source, still makes one smooth lobe);
//   3. the background's peak m is the most frequent value in (f, s), the
//      tissue's mode t the most frequent at or above s, and the valley v
//      the least frequent value in (m, t]: on a scanner's image the
//      background's counts fall from m into a floor of partial volume (the
//      skin's edge, the pillow, coil ghosting) that they never leave, so
//      no fraction of the peak marks the end of the noise, but the valley
//      does;
//   4. the level is the first value above m where the counts have fallen
//      to twice the valley's: above it, fewer than half of the samples of
//      each value are background. Where the lobe is parted from the tissue
//      by empty values (a clean gap) that is the end of the noise;
//   5. the lobe is a background only when
//      - it stands out of the valley: the valley is at most a tenth of
//        the peak's height (the darkest tissue of an image without
//        background rises barely above the tissue next to it);
//      - it lies where a background lies: for a CT its peak is air (at
//        most the sample `airAtMost`), for the other kinds its peak is at
//        most a tenth of the mean of the samples at or above s (noise of a
//        tenth of the tissue's level or more would cut dark tissue with
//        it);
//      - it is the lowest thing in the volume: from m - 4 (m - l) (l where
//        the counts reach half the peak's below it) to the level it holds
//        more samples than the fill (unless the fill is known), and the
//        values between the fill and the lobe hold less than a tenth of it.
// Returns 0 when any of these fails.
int noiseFloor(const std::vector<double>& counts);
// The same with every value below `fillBelow` set aside as the fill, however
// many samples it holds (values no measurement gives), and, where
// `airAtMost` is not negative, the background taken for air: its peak at
// most that sample, whatever the tissue's level.
int noiseFloor(const std::vector<double>& counts, int fillBelow, int airAtMost = -1);
// The floor of `volume` from its counts: for a CT, values below -1100 HU
// (padding outside the reconstruction circle, the fill of a tilt's
// resampling) are the fill, and the background is air, its peak at most
// -900 HU (a lobe above it is lung or fat, not the air round the head).
int noiseFloor(const std::vector<double>& counts, const tovikAcquisition& volume);
int noiseFloor(const tovikAcquisition& volume);

} // namespace tovikVolumeHistogram

#endif
