/*
 * Fits a painted surface to the darkest band beneath it and records the mesh at successive depths.
 * cropCurrentSurface copies the shared settings and passes them to cropUnderSurface, which records
 * a reference layer, has cropVolume do the fit, then shifts the same mesh inward, recording after
 * each shift. cropVolume takes its profiles from the blurred copy made by cropBlurVolume. The mesh
 * is changed in place, so the order of the shifts decides what each layer holds.
 */
#include "tovikSurfaceCrop.h"

#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikCursorFrame.h"
#include "tovikLayerRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// The weights add up to 0.999998, so with truncation a flat area of 1000 becomes 999 after one
// pass and 997 after three.
const float kVolumeKernel[9]
    = {0.028532f, 0.067234f, 0.124009f, 0.179044f, 0.20236f, 0.179044f, 0.124009f, 0.067234f, 0.028532f};
// The weights add up to 1.001 inside a long profile but to 0.692 at its first and last sample,
// where three taps fall outside, so a flat profile droops at both ends.
const float kProfileKernel[7] = {0.006f, 0.061f, 0.242f, 0.383f, 0.242f, 0.061f, 0.006f};

} // namespace

// `in` and `out` must be different buffers, or values already blurred would enter later sums.
// Results darken near a border: the first sample of a long flat row of 1000 keeps five taps,
// 0.601179 in total, and becomes 601.
void cropBlurAxis(const std::uint16_t* in, std::uint16_t* out, int dx, int dy, int dz, int axis)
{
    const int dims[3] = {dx, dy, dz};
    const std::ptrdiff_t strides[3] = {1, dx, std::ptrdiff_t(dx) * dy};
    const std::ptrdiff_t stride = strides[axis];
    const int n = dims[axis];
    for (int z = 0; z < dz; ++z)
        for (int y = 0; y < dy; ++y)
            for (int x = 0; x < dx; ++x) {
                const int coords[3] = {x, y, z};
                const int i = coords[axis];
                const std::ptrdiff_t at = x + std::ptrdiff_t(dx) * (y + std::ptrdiff_t(dy) * z);
                float sum = 0.0f;
                for (int j = -4; j <= 4; ++j)
                    if (i + j >= 0 && i + j < n)
                        sum += kVolumeKernel[j + 4] * float(in[at + j * stride]);
                out[at] = std::uint16_t(std::min(sum, 65535.0f));
            }
}

namespace {

// Holds each corner once however many triangles share it, so that displace and cropVolume move a
// shared vertex a single time.
std::set<int> faceVertices(tovikHalfMesh& mesh)
{
    std::vector<int> faces, corners;
    mesh.getFaceIds(faces);
    std::set<int> ids;
    for (int f : faces) {
        corners.clear();
        mesh.getFaceVertices(f, corners);
        ids.insert(corners.begin(), corners.end());
    }
    return ids;
}

// Positions are at 0 to 2 and normals at 6 to 8 of the record. The normals stay fixed, so the
// opposite offset undoes a shift, up to rounding.
void displace(tovikHalfMesh& mesh, const std::set<int>& ids, float offset)
{
    for (int id : ids) {
        VertexGeometry* g = mesh.getVGeomPtr(id);
        for (int i = 0; i < 3; ++i)
            (*g)[i] += offset * (*g)[6 + i];
    }
}

// Peaks and valleys alternately, a peak first.
int darkestValley(const std::vector<int>& p, int noValley)
{
    // For 5, 9, 4, 7, 2, 6 the valleys are 4 at index 2 and 2 at index 4, so 4 is returned. End
    // samples never count, and of equally dark valleys the first wins.
    const int n = int(p.size());
    bool seekingPeak = true;
    int best = 1000000, depth = -1;
    for (int i = 1; i + 1 < n; ++i) {
        if (seekingPeak) {
            if (p[i] > p[i + 1] && p[i] >= p[i - 1])
                seekingPeak = false;
        } else if (p[i] < p[i + 1] && p[i] <= p[i - 1]) {
            if (p[i] < best) {
                best = p[i];
                depth = i;
            }
            seekingPeak = true;
        }
    }
    return depth < 0 ? noValley : depth;
}

} // namespace

// The full result ends in `a`; `b` is left with the volume blurred along x and y only.
void cropBlurVolume(const std::uint16_t* volume, int dx, int dy, int dz, std::uint16_t* a, std::uint16_t* b)
{
    cropBlurAxis(volume, a, dx, dy, dz, 0);
    cropBlurAxis(a, b, dx, dy, dz, 1);
    cropBlurAxis(b, a, dx, dy, dz, 2);
}

void cropVolume(tovikHalfMesh* mesh, const tovikAcquisition& volume, int duraThickness)
{
    const std::uint16_t* samples = volume.getData();
    const int d[3] = {volume.getDimensions(0), volume.getDimensions(1), volume.getDimensions(2)};
    if (mesh == nullptr || samples == nullptr || d[0] <= 0 || d[1] <= 0 || d[2] <= 0)
        return;
    const std::size_t count = std::size_t(d[0]) * std::size_t(d[1]) * std::size_t(d[2]);
    std::unique_ptr<std::uint16_t[]> a(new std::uint16_t[count]);
    std::unique_ptr<std::uint16_t[]> b(new std::uint16_t[count]);
    // These point into the local buffers, hence the reset to null below before the buffers are
    // freed.
    tovikControl::crSmoothedVolumeData = a.get();
    tovikControl::crVolumeData = b.get();
    cropBlurVolume(samples, d[0], d[1], d[2], a.get(), b.get());

    const float h[3]
        = {float(volume.getPixelSpacing(0)), float(volume.getPixelSpacing(1)), float(volume.getPixelSpacing(2))};
    const tovikCursorFrame& frame = volume.cursorFrame();
    float e[3], s[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = float(d[i]) * h[i];
        s[i] = float(frame.scaleFactor(i));
    }

    std::vector<int> profile, smoothed;
    for (int id : faceVertices(*mesh)) {
        VertexGeometry* g = mesh->getVGeomPtr(id);
        float X[3], n[3];
        for (int i = 0; i < 3; ++i) {
            X[i] = tovikCursorFrame::millimetresOnAxis((*g)[i], s[i], float(d[i]), h[i]);
            n[i] = (*g)[6 + i];
        }
        profile.clear();
        for (int t = 0; t <= duraThickness; ++t) {
            long q[3];
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) {
                // Millimetres over spacing, truncated: with 256 voxels of 0.5 mm, 10.3 mm gives
                // 10.3 / 128 * 256 = 20.6, voxel 20.
                q[i] = long((X[i] - float(t) * n[i]) / e[i] * float(d[i]));
                inside = q[i] >= 0 && q[i] < d[i];
            }
            if (inside)
                profile.push_back(a[std::size_t(q[2]) * std::size_t(d[0]) * std::size_t(d[1])
                                    + std::size_t(q[1]) * std::size_t(d[0]) + std::size_t(q[0])]);
        }
        const int length = int(profile.size());
        smoothed.assign(profile.size(), 0);
        for (int i = 0; i < length; ++i) {
            float sum = 0.0f;
            for (int j = -3; j <= 3; ++j)
                if (i + j >= 0 && i + j < length)
                    sum += kProfileKernel[j + 3] * float(profile[std::size_t(i + j)]);
            smoothed[std::size_t(i)] = int(sum);
        }
        const float D = float(darkestValley(smoothed, duraThickness));
        // Back to the mesh frame: with e = 200, s = 0.8 and n = 1, a vertex at 0.4 has X = 150,
        // and D = 3 moves it to (1.47 - 1) * 0.8 = 0.376.
        for (int i = 0; i < 3; ++i)
            (*g)[i] = (2.0f * (X[i] - D * n[i]) / e[i] - 1.0f) * s[i];
    }

    HeadSurfaceBuilder relax;
    relax.laplacianSmooth(*mesh, 2);
    tovikControl::crSmoothedVolumeData = nullptr;
    tovikControl::crVolumeData = nullptr;
}

int cropZeroDepthLayer(float depthStep)
{
    if (!(depthStep > 0.0f))
        return 1;
    // A step of 1.5 mm gives 2.67, rounded up to 3, so peeling starts 4.5 mm outside. The small
    // deduction keeps a quotient just above a whole number from adding a layer.
    return std::max(1, static_cast<int>(std::ceil(4.0f / depthStep - 1e-4f)));
}

int cropUnderSurface(tovikHalfMesh* surface, const tovikAcquisition& volume, const tovikCropSettings& settings,
                     tovikControl::LayerArray& loops, tovikControl::LayerArray& triangles, HeadSurfaceBuilder* snapshot)
{
    if (surface == nullptr)
        throw std::runtime_error("cropUnderSurface -> There is no painted surface to crop!");
    const std::set<int> ids = faceVertices(*surface);
    if (ids.empty())
        throw std::runtime_error("cropUnderSurface -> The painted surface has no triangles!");
    if (!(settings.maxExtent > 0.0f))
        throw std::runtime_error("cropUnderSurface -> The volume's extent is not known!");

    const double eMax = settings.maxExtent;
    const float reference = float(10.0 / eMax);
    const float start = float(2.0 * cropZeroDepthLayer(settings.depthStep) * double(settings.depthStep) / eMax);
    const float step = float(-2.0 * double(settings.depthStep) / eMax);

    std::vector<int> faces;
    surface->getFaceIds(faces);
    tovikLayerRecorder recorder(triangles.data(), loops.data(), "cropUnderSurface");
    recorder.takeOuterLoop(*surface);
    recorder.takeFaces(*surface, faces);

    int layers = 0;
    displace(*surface, ids, reference);
    recorder.record(layers++);
    // Undone first, because the fit must start from the painted position.
    displace(*surface, ids, -reference);
    cropVolume(surface, volume, settings.duraThickness);
    // Has to come between the fit and the next shift: from then on the mesh leaves the fitted
    // surface, and it stays wherever the peeling ends.
    if (snapshot != nullptr)
        snapshot->takeSnapshot(*surface);
    displace(*surface, ids, start);

    // A step of zero would never leave the range: one layer per millimetre
    // bound keeps the loop finite whatever the settings.
    float sum = 0.0f;
    // Shifting before recording puts layer 1 one step under the start position. A range of 10 mm
    // in 1.5 mm steps runs seven times (sums 0 to 9), giving eight layers with the reference.
    while (sum < settings.cropRangeStart && settings.depthStep > 0.0f && layers < tovikControl::layerSlotCount) {
        displace(*surface, ids, step);
        recorder.record(layers++);
        sum += settings.depthStep;
    }
    return layers;
}

int cropCurrentSurface(const tovikAcquisition& volume, HeadSurfaceBuilder* snapshot)
{
    tovikHalfMesh* surface = tovikControl::currentCRMesh;
    if (surface == nullptr)
        throw std::runtime_error("tovikSurfaceCrop::cropCurrentSurface -> There is no painted surface to crop!");
    tovikCropSettings settings;
    settings.maxExtent = tovikControl::maxExtent;
    settings.depthStep = tovikControl::depthStep;
    settings.cropRangeStart = tovikControl::cropRangeStart;
    settings.duraThickness = tovikControl::duraThickness;
    const int layers = cropUnderSurface(surface, volume, settings, tovikControl::crLayerLoops,
                                        tovikControl::crLayerTriangles, snapshot);
    // Written only after the crop has returned, so an exception leaves the counts and mode flags
    // as they were.
    tovikControl::cropCount = layers;
    tovikControl::crLayerCount = layers;
    tovikControl::crZeroDepthLayer = cropZeroDepthLayer(settings.depthStep);
    tovikControl::paintMode = false;
    tovikControl::cropActive = true;
    return layers;
}
