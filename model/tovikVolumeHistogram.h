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
// background is found; at most the head/background split, so dark tissue
// is kept. The rule:
//   1. the lowest value present, f, is set aside: a fill (zeros outside a
//      scanner's field of view, a masked background) is not noise;
//   2. the split s = otsuLevel of the other counts bounds the background;
//   3. the background's peak m is the most frequent value in (f, s) (counts
//      smoothed over 1 + 2 floor((s - f) / 128) values), and u the value
//      above m where the counts fall to half of the peak's;
//   4. the level is m + 4 (u - m), rounded up, at most s: for noise of a
//      magnitude image (Rayleigh, mode sigma, half height 0.92 sigma above
//      it) 4.7 sigma, for Gaussian noise round an offset (the air of a CT)
//      the peak plus 4.7 sigma; about 2 in 100000 noise samples lie above;
//   5. the background is noisy only when that lobe, from m - 4 (m - l)
//      (l where the counts reach half the peak's below it) to the level,
//      holds more samples than the fill, and the values between the fill
//      and the lobe hold less than a tenth of the lobe: the lobe is then the
//      lowest thing in the volume, not a tissue above a clean background.
//   6. a background whose noise has a long tail is still there at that
//      level: the level goes on up to where the smoothed counts fall to a
//      thousandth of the peak's; a lobe whose counts have not fallen so
//      far by s is the darkest tissue of an image without background: 0.
// Returns 0 when the counts fall to half nowhere below s.
int noiseFloor(const std::vector<double>& counts);
// The same with every value below `fillBelow` set aside as the fill, however
// many samples it holds (values no measurement gives).
int noiseFloor(const std::vector<double>& counts, int fillBelow);
// The floor of `volume` from its counts: for a CT, values below -1100 HU
// (padding outside the reconstruction circle, the fill of a tilt's
// resampling) are the fill.
int noiseFloor(const std::vector<double>& counts, const tovikAcquisition& volume);
int noiseFloor(const tovikAcquisition& volume);

} // namespace tovikVolumeHistogram

#endif
