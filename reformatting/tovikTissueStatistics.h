#ifndef TOVIKTISSUESTATISTICS_H
#define TOVIKTISSUESTATISTICS_H

// Grey- and white-matter intensity statistics of a head, estimated from
// intensity profiles that run inward from the top of the head surface through
// a smoothed copy of the volume, and the helpers that live with them.
//
// Frames: mesh vertex positions are in cube coordinates (each axis -1..1
// multiplied by its scale factor, the physical extent over the largest
// extent; the longest axis spans -1..1) and normals are unit vectors of the
// same frame pointing out of the head. A vertex at cube coordinate p lies at
// P_i = (p_i / f_i + 1) * 0.5 * dim_i * spacing_i millimetres from the
// volume's first corner. Profiles take one sample per millimetre along
// -normal, depths 0..55 mm. Volumes: 16-bit samples, x fastest.
//
// The statistics exist only over at least two contributing vertices (a mean
// and a sample deviation need two values); with fewer the results are
// reported as not available, never as not-a-number or infinity.

#include "tovikHalfMeshRecords.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class tovikAcquisition;
class tovikHalfMesh;
class HeadSurfaceBuilder;

// Four numbers and whether they mean anything.
struct tovikTissueStatistics {
    float meanGM = 0.0f;
    float stdGM = 0.0f;
    float meanWM = 0.0f;
    float stdWM = 0.0f;
    int contributingVertices = 0;
    bool available() const { return contributingVertices >= 2; }
};

// Comparators: a.first < b.first.
bool lessByFirst(const std::pair<float, float>& a, const std::pair<float, float>& b);
// First float of each record.
bool lessByFirstRef(const float* const& a, const float* const& b);

// Inserts into `verts` the id of every vertex of `mesh` whose polar angle
// (float 10 of its geometry, degrees from +z about the surface centre) is
// strictly below `phi`. The set is not cleared first.
void chooseVertexOverMesh(tovikHalfMesh* mesh, std::set<VertexID>* verts, float phi);

// The grey- and white-matter samples of one profile of a T1 image (index 0
// at the surface), given smoothed (the blurred volume's samples after
// smoothProfile) and raw (the volume's own samples at the same points): the
// darkest valley v of the smoothed profile; the steepest rise within 30
// samples after it, ending at g (the cortex's outer edge; first of equal
// rises; g = v when nothing rises); white = the brightest smoothed value
// deeper than g; grey = the mean of the raw samples g and g + 1, a
// millimetre inside the edge (the cortex is too thin for any blurred
// sample to be grey matter alone). False, the vertex contributing nothing, when the profile has no
// valley or nothing lies deeper than g.
bool tissueSamplesOfProfile(const std::vector<float>& smoothedProfile, const std::vector<float>& rawProfile,
                            float& grey, float& white);

// Statistics over the given vertices, profiles sampled in `gaussData` (the
// volume blurred by the 16-bit gaussianBlurVolume at sigma 2 mm and a radius
// of 2 sigma per axis, read with the blur's gain undone) and in
// `volumeData` (the volume's own samples, for grey matter). Vertices whose
// white sample lies more than three deviations (median absolute deviation,
// scaled) from the median of all white samples met no white matter (a
// profile down the midline fissure) and contribute nothing. Mean and
// sample deviation of the values as read (identical profiles give a
// deviation of 0). Outputs in the order mean and deviation of grey matter,
// then of white matter. Returns false, with all four outputs 0, when fewer
// than two vertices contribute.
bool computeMeanGM_WM(tovikHalfMesh* mesh, std::set<VertexID>& verts, const std::uint16_t* volumeData,
                      const std::uint16_t* gaussData, std::uint16_t dimx, std::uint16_t dimy, std::uint16_t dimz,
                      float spaceX, float spaceY, float spaceZ, const float fScaleFactors[3], float& mediaGM,
                      float& stdGM, float& mediaWM, float& stdWM, int* contributing = nullptr);

// The whole estimate for one volume: the blur (in single precision, nothing
// truncated; see gaussianBlurVolumeExact), the shrink-wrap surface at
// `noiseThreshold` (at the volume's background split when that is 0, see
// HeadSurfaceBuilder::surfaceThreshold), the vertices above 40 degrees of
// polar angle into `chosenVertices` (emptied first), the statistics. The
// blurred copy and the surface are released before returning. Throws
// std::runtime_error when the volume holds no samples or has a spacing that
// is not positive.
tovikTissueStatistics estimateBlurring(const tovikAcquisition& volume, int noiseThreshold,
                                       HeadSurfaceBuilder& surfaceBuilder, std::set<VertexID>& chosenVertices);

// The equalised intensity of the volume's largest sample: the entry at
// `umax` of the volume's own equalisation table, clamped to its size (0 for
// an empty table).
int peakEqualisedIntensity(const std::uint16_t* equalizationTable, std::uint32_t tableSize, int umax);

// The four statistics truncated to whole numbers for the cortex band, each
// clamped to 0..65535 (the range of a sample).
int tissueValueToSample(float value);

// Appends (sum of the face qualities of the mesh's active triangles, depth).
void measuringQuality(tovikHalfMesh* mesh, std::vector<std::pair<float, float>>* qualityMesh, float depth);

// 36 RGB triples from black through red, yellow, green, cyan, blue, magenta to
// white in steps of 51; size = 108. The caller releases the array with
// delete[].
unsigned char* makeColorRamp(int& size);

// The two lines that one switch-on of the cortical enhancement appends to the
// statistics log, numbers in the C locale with six significant digits:
// "mean_gm:87.5 std:12.25\nmean_wm:..." (or "mean_gm:not available" ... when
// the statistics are not available).
std::string tissueLogLines(const tovikTissueStatistics& statistics);

// The statistics (computed in samples) in the values the samples stand for,
// value = sample x slope + offset: the means mapped, the deviations scaled by
// |slope|.
tovikTissueStatistics tissueStatisticsInValues(const tovikTissueStatistics& statistics, double slope, double offset);

#endif
