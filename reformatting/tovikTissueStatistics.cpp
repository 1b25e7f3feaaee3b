#include "tovikTissueStatistics.h"

#include "Decimate.h"
#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikCursorFrame.h"
#include "tovikHalfMesh.h"
#include "tovikProfileFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

const int kProfileDepth = 56; // samples, one per millimetre
const int kGreySearch = 31; // the steepest step lies within 30 samples after the valley
const float kTopOfHeadAngle = 40.0f; // degrees of polar angle
const float kBlurSigma = 2.0f; // mm
const float kBlurReach = 2.0f; // kernel radius in sigmas (4 voxels at 1 mm)
// A vertex whose white sample lies farther than this many deviations
// (the median absolute deviation scaled to a normal's) from the median of
// all vertices' white samples missed the white matter.
const float kWhiteOutlier = 3.0f;

// Mean and sample deviation of the values, summed in double: identical
// values give their value and a deviation of 0.
void meanAndDeviation(const std::vector<float>& values, float& mean, float& deviation)
{
    const std::size_t n = values.size();
    double sum = 0.0;
    for (float v : values)
        sum += v;
    const double m = sum / double(n);
    double squares = 0.0;
    for (float v : values)
        squares += (double(v) - m) * (double(v) - m);
    mean = float(m);
    deviation = float(std::sqrt(squares / double(n - 1)));
}

// The median of the values (the mean of the middle two for an even count).
float median(std::vector<float> values)
{
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + half, values.end());
    const float upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    return 0.5f * (upper + *std::max_element(values.begin(), values.begin() + half));
}

// Drops the vertices whose white sample is an outlier (Hampel's rule: more
// than kWhiteOutlier scaled median absolute deviations from the median): a
// profile down the midline fissure or a deep sulcus meets no white matter,
// and its grey sample is no more the cortex's than its white one.
void dropWhiteOutliers(std::vector<float>& grey, std::vector<float>& white)
{
    if (white.size() < 3)
        return;
    const float centre = median(white);
    std::vector<float> deviations;
    deviations.reserve(white.size());
    for (float w : white)
        deviations.push_back(std::fabs(w - centre));
    const float limit = kWhiteOutlier * 1.4826f * median(deviations);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < white.size(); ++i)
        if (std::fabs(white[i] - centre) <= limit) {
            grey[kept] = grey[i];
            white[kept] = white[i];
            ++kept;
        }
    grey.resize(kept);
    white.resize(kept);
}

// The blur of the profiles: sigma 2 mm along every axis (2 voxels, radius 4
// at 1 mm), so that a profile running along a coarse axis is smoothed as
// much as one running along a fine axis.
struct ProfileBlur {
    float sigma[3];
    int radius[3];
    float gain = 1.0f; // the blur's factor on a constant volume
    explicit ProfileBlur(const float spacing[3])
    {
        millimetreBlurInVoxels(spacing, kBlurSigma, kBlurReach * kBlurSigma, sigma, radius);
        for (int i = 0; i < 3; ++i)
            gain *= gaussianBlurGain(sigma[i], radius[i]);
    }
};

} // namespace

bool lessByFirst(const std::pair<float, float>& a, const std::pair<float, float>& b)
{
    return a.first < b.first;
}

bool lessByFirstRef(const float* const& a, const float* const& b)
{
    return a[0] < b[0];
}

void chooseVertexOverMesh(tovikHalfMesh* mesh, std::set<VertexID>* verts, float phi)
{
    if (mesh == nullptr || verts == nullptr)
        return;
    std::vector<int> ids;
    mesh->getVertexIds(ids);
    for (int id : ids) {
        const VertexGeometry* g = mesh->getVGeomPtr(id);
        if (g != nullptr && phi > (*g)[10])
            verts->insert(id);
    }
}

bool tissueSamplesOfProfile(const std::vector<float>& a, const std::vector<float>& raw, float& grey, float& white)
{
    std::vector<int> peaks, valleys;
    findPeaksAndValleys(a, peaks, valleys);
    int minValue = 0, v = -1;
    findMinimum(a, valleys, minValue, v);
    if (v < 0 || v >= int(a.size()))
        return false;

    // The outer edge of the cortex: the steepest rise within 30 samples
    // after the darkest valley (bone and fluid under the scalp). A fall as
    // steep is the way into a sulcus, not the cortex.
    const int length = int(a.size());
    const int last = std::min(v + kGreySearch, length);
    int g = v;
    float best = 0.0f;
    // A valley is never the first sample (it needs a fall before it); the
    // guard keeps the step inside the profile all the same.
    for (int i = std::max(v, 1); i < last; ++i) {
        const float d = a[i] - a[i - 1];
        if (d > best) {
            best = d;
            g = i;
        }
    }
    if (g + 1 >= length || g + 1 >= int(raw.size()))
        return false; // nothing lies deeper than the edge: no white sample

    // White matter is the brightest tissue under the cortex of a T1 image:
    // the brightest sample deeper than the edge (the first of equal ones).
    white = *std::max_element(a.begin() + g + 1, a.end());
    // The cortex is 2 to 4 mm thick, near the blur's own width: no sample
    // of the blurred profile is grey matter alone. Grey is read unblurred,
    // a millimetre inside the edge: the edge lies between samples g - 1 and
    // g, so halfway between g and g + 1.
    grey = 0.5f * (raw[g] + raw[g + 1]);
    return true;
}

namespace {

// The statistics over the given vertices of profiles read through
// sampleAt(voxel index), in the volume's units.
template <class Sampler>
bool profileStatistics(tovikHalfMesh* mesh, const std::set<VertexID>& verts, Sampler sampleAt,
                       const std::uint16_t* volumeData, const std::uint16_t dim[3], const float space[3],
                       const float fScaleFactors[3], float& mediaGM, float& stdGM, float& mediaWM, float& stdWM,
                       int* contributing)
{
    mediaGM = stdGM = mediaWM = stdWM = 0.0f;
    if (contributing != nullptr)
        *contributing = 0;
    if (mesh == nullptr || volumeData == nullptr || dim[0] == 0 || dim[1] == 0 || dim[2] == 0)
        return false;
    const float dims[3] = {float(dim[0]), float(dim[1]), float(dim[2])};
    for (int i = 0; i < 3; ++i)
        if (!(space[i] > 0.0f) || !(fScaleFactors[i] > 0.0f))
            return false;

    std::vector<float> greyList, whiteList;
    std::vector<float> profile, raw;
    profile.reserve(kProfileDepth);
    raw.reserve(kProfileDepth);
    for (VertexID id : verts) {
        const VertexGeometry* geometry = mesh->getVGeomPtr(id);
        if (geometry == nullptr)
            continue;
        const float* p = geometry->position();
        const float* n = geometry->normal();
        float P[3];
        for (int i = 0; i < 3; ++i)
            P[i] = tovikCursorFrame::millimetresOnAxis(p[i], fScaleFactors[i], dims[i], space[i]);

        profile.clear();
        raw.clear();
        for (int t = 0; t < kProfileDepth; ++t) {
            std::uint16_t k[3];
            for (int i = 0; i < 3; ++i) {
                const float q = P[i] - float(t) * n[i];
                const float index = q / (space[i] * dims[i]) * dims[i];
                // Below -1 the truncation wraps past every dimension and the
                // sample is skipped, as is any index beyond the volume.
                if (!(index > -1.0f) || index >= dims[i]) {
                    k[0] = dim[0]; // marks "outside"
                    break;
                }
                k[i] = std::uint16_t(int(index));
            }
            if (k[0] >= dim[0] || k[1] >= dim[1] || k[2] >= dim[2])
                continue;
            const std::size_t voxel = k[0] + std::size_t(dim[0]) * (k[1] + std::size_t(dim[1]) * k[2]);
            profile.push_back(sampleAt(voxel));
            raw.push_back(float(volumeData[voxel]));
        }
        smoothProfile(profile);
        float grey = 0.0f, white = 0.0f;
        if (!tissueSamplesOfProfile(profile, raw, grey, white))
            continue;
        greyList.push_back(grey);
        whiteList.push_back(white);
    }
    dropWhiteOutliers(greyList, whiteList);

    if (contributing != nullptr)
        *contributing = int(greyList.size());
    if (greyList.size() < 2)
        return false;
    meanAndDeviation(greyList, mediaGM, stdGM);
    meanAndDeviation(whiteList, mediaWM, stdWM);
    return true;
}

} // namespace

bool computeMeanGM_WM(tovikHalfMesh* mesh, std::set<VertexID>& verts, const std::uint16_t* volumeData,
                      const std::uint16_t* gaussData, std::uint16_t dimx, std::uint16_t dimy, std::uint16_t dimz,
                      float spaceX, float spaceY, float spaceZ, const float fScaleFactors[3], float& mediaGM,
                      float& stdGM, float& mediaWM, float& stdWM, int* contributing)
{
    const std::uint16_t dims[3] = {dimx, dimy, dimz};
    const float space[3] = {spaceX, spaceY, spaceZ};
    if (gaussData == nullptr || !(spaceX > 0.0f) || !(spaceY > 0.0f) || !(spaceZ > 0.0f)) {
        mediaGM = stdGM = mediaWM = stdWM = 0.0f;
        if (contributing != nullptr)
            *contributing = 0;
        return false;
    }
    // The 16-bit blur's kernel is not rescaled to sum 1: its three passes
    // darken every sample (by about 7 %). The profiles are read in the
    // volume's own units.
    const float toVolumeUnits = 1.0f / ProfileBlur(space).gain;
    return profileStatistics(
        mesh, verts, [&](std::size_t i) { return toVolumeUnits * float(gaussData[i]); }, volumeData, dims, space,
        fScaleFactors, mediaGM, stdGM, mediaWM, stdWM, contributing);
}

tovikTissueStatistics estimateBlurring(const tovikAcquisition& volume, int noiseThreshold,
                                       HeadSurfaceBuilder& surfaceBuilder, std::set<VertexID>& chosenVertices)
{
    const std::uint16_t* samples = volume.getData();
    const std::uint16_t dims[3] = {volume.getDimensions(0), volume.getDimensions(1), volume.getDimensions(2)};
    if (samples == nullptr || dims[0] == 0 || dims[1] == 0 || dims[2] == 0)
        throw std::runtime_error("estimateBlurring -> The volume holds no samples!");
    const float spacing[3]
        = {float(volume.getPixelSpacing(0)), float(volume.getPixelSpacing(1)), float(volume.getPixelSpacing(2))};
    const tovikCursorFrame& frame = volume.cursorFrame();
    if (!(frame.largestExtent() > 0.0) || !(spacing[0] > 0.0f) || !(spacing[1] > 0.0f) || !(spacing[2] > 0.0f))
        throw std::runtime_error("estimateBlurring -> The volume has no extent!");
    const float factors[3] = {float(frame.scaleFactor(0)), float(frame.scaleFactor(1)), float(frame.scaleFactor(2))};

    // The blur in single precision: a 16-bit copy would lose up to a unit
    // per pass (0.6 to 0.8 % of an 8-bit head's tissue values).
    const ProfileBlur blur(spacing);
    const std::vector<float> smoothed
        = gaussianBlurVolumeExact(samples, dims[0], dims[1], dims[2], blur.sigma, blur.radius);
    // At a noise threshold of 0 (nothing set yet) the surface would stay on
    // its initial sphere in the air: the head surface's own rule then takes
    // the volume's background split.
    std::unique_ptr<tovikHalfMesh> surface(surfaceBuilder.buildShrinkWrapSurface(
        volume, HeadSurfaceBuilder::surfaceThreshold(volume, noiseThreshold), false));

    chosenVertices.clear();
    tovikTissueStatistics result;
    if (!surface)
        return result;
    chooseVertexOverMesh(surface.get(), &chosenVertices, kTopOfHeadAngle);
    profileStatistics(
        surface.get(), chosenVertices, [&](std::size_t i) { return smoothed[i]; }, samples, dims, spacing, factors,
        result.meanGM, result.stdGM, result.meanWM, result.stdWM, &result.contributingVertices);
    return result;
}

int peakEqualisedIntensity(const std::uint16_t* equalizationTable, std::uint32_t tableSize, int umax)
{
    if (equalizationTable == nullptr || tableSize == 0)
        return 0;
    const long index = std::clamp<long>(umax, 0, long(tableSize) - 1);
    return equalizationTable[index];
}

int tissueValueToSample(float value)
{
    if (!std::isfinite(value) || value <= 0.0f)
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return int(value);
}

void measuringQuality(tovikHalfMesh* mesh, std::vector<std::pair<float, float>>* qualityMesh, float depth)
{
    if (mesh == nullptr || qualityMesh == nullptr)
        return;
    Decimate decimate;
    decimate.setMesh(mesh);
    std::vector<int> faces;
    mesh->getFaceIds(faces);
    float sum = 0.0f;
    for (int id : faces)
        sum += decimate.faceQuality(id);
    qualityMesh->emplace_back(sum, depth);
}

unsigned char* makeColorRamp(int& size)
{
    // Black, then seven runs of five steps of 51: red up, green up, red down,
    // blue up, green down, red up, green up (ending at white).
    const int channelOfRun[7] = {0, 1, 0, 2, 1, 0, 1};
    const int directionOfRun[7] = {1, 1, -1, 1, -1, 1, 1};
    size = 108;
    unsigned char* ramp = new unsigned char[size];
    int rgb[3] = {0, 0, 0};
    int k = 0;
    ramp[k++] = 0;
    ramp[k++] = 0;
    ramp[k++] = 0;
    for (int run = 0; run < 7; ++run)
        for (int step = 0; step < 5; ++step) {
            rgb[channelOfRun[run]] += 51 * directionOfRun[run];
            for (int c = 0; c < 3; ++c)
                ramp[k++] = static_cast<unsigned char>(rgb[c]);
        }
    // The reference table this ramp reproduces has 244, not 255, in the blue
    // of its 35th triple.
    ramp[34 * 3 + 2] = 244;
    return ramp;
}

std::string tissueLogLines(const tovikTissueStatistics& s)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (!s.available()) {
        out << "mean_gm:not available std:not available\n"
            << "mean_wm:not available std:not available\n";
        return out.str();
    }
    out << "mean_gm:" << s.meanGM << " std:" << s.stdGM << "\n"
        << "mean_wm:" << s.meanWM << " std:" << s.stdWM << "\n";
    return out.str();
}

tovikTissueStatistics tissueStatisticsInValues(const tovikTissueStatistics& s, double slope, double offset)
{
    tovikTissueStatistics v = s;
    v.meanGM = float(s.meanGM * slope + offset);
    v.meanWM = float(s.meanWM * slope + offset);
    v.stdGM = float(s.stdGM * std::fabs(slope));
    v.stdWM = float(s.stdWM * std::fabs(slope));
    return v;
}
