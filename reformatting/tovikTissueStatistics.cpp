#include "tovikTissueStatistics.h"

#include "Decimate.h"
#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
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
const float kWhiteEntry = 0.9f; // share of the rise from the cortex's edge to white matter

// Mean of the untruncated values over N, sample deviation of the truncated
// ones about that mean. The squares are computed in double and summed in a
// float, as the cortex band was tuned with.
void meanAndDeviation(float sum, const std::vector<int>& values, float& mean, float& deviation)
{
    const std::size_t n = values.size();
    mean = sum / float(n);
    float squares = 0.0f;
    for (int v : values) {
        const double d = double(mean) - double(v);
        squares += float(d * d);
    }
    deviation = float(std::sqrt(double(squares) / double(n - 1)));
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
        for (int i = 0; i < 3; ++i) {
            sigma[i] = kBlurSigma / spacing[i];
            radius[i] = std::max(1, int(std::ceil(kBlurReach * sigma[i] - 1e-4f)));
            gain *= gaussianBlurGain(sigma[i], radius[i]);
        }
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

bool tissueSamplesOfProfile(const std::vector<float>& a, float& grey, float& white)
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
    if (g + 1 >= length)
        return false; // nothing lies deeper than the edge: no white sample

    // White matter is the brightest tissue under the cortex of a T1 image:
    // the brightest sample deeper than the edge (the first of equal ones).
    const int w = int(std::max_element(a.begin() + g + 1, a.end()) - a.begin());
    white = a[w];
    // The sample at the edge is half fluid, half grey matter. Grey is read
    // halfway between the edge and where the profile has risen nine tenths
    // of the way to the white sample (the start of the white matter).
    const float entry = a[g] + kWhiteEntry * (white - a[g]);
    int e = g + 1;
    while (e < w && a[e] < entry)
        ++e;
    grey = a[(g + e) / 2];
    return true;
}

bool computeMeanGM_WM(tovikHalfMesh* mesh, std::set<VertexID>& verts, const std::uint16_t* /*volumeData*/,
                      const std::uint16_t* gaussData, std::uint16_t dimx, std::uint16_t dimy, std::uint16_t dimz,
                      float spaceX, float spaceY, float spaceZ, const float fScaleFactors[3], float& mediaGM,
                      float& stdGM, float& mediaWM, float& stdWM, int* contributing)
{
    mediaGM = stdGM = mediaWM = stdWM = 0.0f;
    if (contributing != nullptr)
        *contributing = 0;
    if (mesh == nullptr || gaussData == nullptr || dimx == 0 || dimy == 0 || dimz == 0)
        return false;
    const float dims[3] = {float(dimx), float(dimy), float(dimz)};
    const float space[3] = {spaceX, spaceY, spaceZ};
    for (int i = 0; i < 3; ++i)
        if (!(space[i] > 0.0f) || !(fScaleFactors[i] > 0.0f))
            return false;

    // The blur's kernel is not rescaled to sum 1: its three passes darken
    // every sample (by about 7 %). The profiles are read in the volume's own
    // units.
    const float toVolumeUnits = 1.0f / ProfileBlur(space).gain;
    std::vector<int> greyList, whiteList;
    float greySum = 0.0f, whiteSum = 0.0f;
    std::vector<float> profile;
    profile.reserve(kProfileDepth);
    for (VertexID id : verts) {
        const VertexGeometry* geometry = mesh->getVGeomPtr(id);
        if (geometry == nullptr)
            continue;
        const float* p = geometry->position();
        const float* n = geometry->normal();
        float P[3];
        for (int i = 0; i < 3; ++i)
            P[i] = (p[i] / fScaleFactors[i] + 1.0f) * 0.5f * dims[i] * space[i];

        profile.clear();
        for (int t = 0; t < kProfileDepth; ++t) {
            std::uint16_t k[3];
            for (int i = 0; i < 3; ++i) {
                const float q = P[i] - float(t) * n[i];
                const float index = q / (space[i] * dims[i]) * dims[i];
                // Below -1 the truncation wraps past every dimension and the
                // sample is skipped, as is any index beyond the volume.
                if (!(index > -1.0f) || index >= dims[i]) {
                    k[0] = dimx; // marks "outside"
                    break;
                }
                k[i] = std::uint16_t(int(index));
            }
            if (k[0] >= dimx || k[1] >= dimy || k[2] >= dimz)
                continue;
            profile.push_back(toVolumeUnits
                              * float(gaussData[k[0] + std::size_t(dimx) * (k[1] + std::size_t(dimy) * k[2])]));
        }
        smoothProfile(profile);
        float grey = 0.0f, white = 0.0f;
        if (!tissueSamplesOfProfile(profile, grey, white))
            continue;
        greyList.push_back(int(grey));
        greySum += grey;
        whiteList.push_back(int(white));
        whiteSum += white;
    }

    if (contributing != nullptr)
        *contributing = int(greyList.size());
    if (greyList.size() < 2)
        return false;
    meanAndDeviation(greySum, greyList, mediaGM, stdGM);
    meanAndDeviation(whiteSum, whiteList, mediaWM, stdWM);
    return true;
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
    float extents[3], largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        extents[i] = float(dims[i]) * spacing[i];
        largest = std::max(largest, extents[i]);
    }
    if (!(largest > 0.0f) || !(spacing[0] > 0.0f) || !(spacing[1] > 0.0f) || !(spacing[2] > 0.0f))
        throw std::runtime_error("estimateBlurring -> The volume has no extent!");
    const float factors[3] = {extents[0] / largest, extents[1] / largest, extents[2] / largest};

    const ProfileBlur blur(spacing);
    std::unique_ptr<std::uint16_t[]> smoothed(
        gaussianBlurVolume(samples, dims[0], dims[1], dims[2], blur.sigma, blur.radius));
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
    computeMeanGM_WM(surface.get(), chosenVertices, samples, smoothed.get(), dims[0], dims[1], dims[2], spacing[0],
                     spacing[1], spacing[2], factors, result.meanGM, result.stdGM, result.meanWM, result.stdWM,
                     &result.contributingVertices);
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
