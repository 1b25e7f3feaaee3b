#ifndef REORIENTTOLPS_H
#define REORIENTTOLPS_H

#include <cstdint>

class tovikAcquisition;

// Brings a freshly imported volume into the voxel order every view assumes:
// voxel axis x along patient x (towards the patient's left), y along patient
// y (posterior), z along patient z (superior). Works in place on
// `dimensions`, `pixelSpacing`, `dirCos` and `data`; `origin` is kept.
//
// Each direction row i is reduced to its dominant patient axis d(i) (strict
// comparisons: any tie, and a zero row, count as z). A row whose dominant
// component is negative is negated and the samples mirrored along that voxel
// axis; for the slice axis only when origin[d(2)] > 0 (NIfTI volumes have
// origin 0 and keep their slice order). Then, when the rows name a
// permutation of the patient axes, new axis a is the old axis whose dominant
// axis is a.
//
// Orientation code = 16 d(0) + 4 d(1) + d(2): 6 is already in order; 9 "LSP",
// 18 "PLS", 24 "PSL", 33 "SLP", 36 "SPL" are permuted; the other 21 codes
// name no permutation and get the mirroring alone. Reports on standard output.
//
// Expects 16-bit samples matching the dimensions (see tovikAcquisition's
// volume rule); a volume that does not match is reported on standard error
// and left unchanged, so finishImport() refuses it afterwards. Always returns 1.
int reorientToLPS(tovikAcquisition* acquisition);

// Dominant patient axis (0 x, 1 y, 2 z) of a direction row, as defined above.
int dominantAxis(const double row[3]);

// The label of a permuting orientation code ("LSP" ...), empty for code 6 and
// for codes that name no permutation.
const char* orientationLabel(std::uint8_t code);

#endif
