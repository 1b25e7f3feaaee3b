/*
 * Computes control values from plain inputs and keeps no state between calls. The peel functions
 * share one scale: the depth range gives the millimetres per step, and the layer functions turn
 * slider positions into layers and depths with such a step. The registered tab values come either
 * from projected texture coordinates or from shared voxel indices, while the clipping box is
 * converted alike for both kinds of tab.
 */
#include "tovikTabControls.h"

#include <algorithm>
#include <cmath>

tovikPeelDepthRange computePeelDepthRange(double sx, double sy, double sz, int dimZ)
{
    tovikPeelDepthRange range;
    // Spacings of 1 mm give a step of 0.5 mm. With 180 slices the extent of 60 mm is under 250
    // steps (125 mm), is cut to 40 mm, and the slider ends at 80.
    range.depthStep = static_cast<float>((sx + sy + sz) / 3.0) * 0.5f;
    const double extent = dimZ * sz / 3.0;
    if (extent > range.depthStep * 250.0)
        range.cropRangeStart = 250.0f * range.depthStep;
    else
        range.cropRangeStart = static_cast<float>(extent);
    float top;
    if (range.cropRangeStart > 40.0f) {
        range.cropRangeStart = 40.0f;
        top = 40.0f;
    } else {
        // Only the slider's end uses whole millimetres; cropRangeStart keeps its fraction.
        top = std::trunc(range.cropRangeStart);
    }
    // A volume without spacing has no depth steps at all.
    range.sliderMaximum = range.depthStep > 0.0f ? static_cast<int>(top / range.depthStep) : 0;
    return range;
}

tovikPeelLayer peelLayerAt(int position, int zeroLayer, int layerCount, float step)
{
    tovikPeelLayer shown;
    if (layerCount <= 1) {
        shown.layer = std::max(1, position);
        shown.depth = float(position) * step;
        return shown;
    }
    shown.layer = std::min(std::max(1, zeroLayer + position), layerCount - 1);
    // Depth follows the clamped layer, not the position: with zeroLayer 3 and 10 layers, position
    // 20 shows layer 9 at 6 steps.
    shown.depth = float(shown.layer - zeroLayer) * step;
    return shown;
}

int peelSliderMaximum(int zeroLayer, int layerCount)
{
    return std::max(0, layerCount - 1 - zeroLayer);
}

namespace {
// The slice (from 1) of an axis of n slices holding the texture coordinate
// t: slice s spans (s - 1) / n .. s / n, so the centre of slice s,
// (2 s - 1) / 2n, gives s back. Kept within 1 .. n.
int sliceHolding(float t, int n)
{
    if (n < 1)
        return 0;
    const double s = std::floor(static_cast<double>(t) * n) + 1.0;
    // Written as a negation so that NaN also lands on slice 1. Both limits are tested as doubles,
    // before the cast could overflow an int.
    if (!(s >= 1.0))
        return 1;
    return s >= n ? n : static_cast<int>(s);
}
} // namespace

tovikRegisteredTabValues computeRegisteredTabValues(const tovikRegisteredTabInput& in)
{
    tovikRegisteredTabValues out;
    const float dimX = static_cast<float>(in.dims[0]);
    const float dimY = static_cast<float>(in.dims[1]);
    const float dimZ = static_cast<float>(in.dims[2]);
    if (in.referenceTab) {
        vmath::Vector4f r = in.sliceMatrix2D * vmath::Vector4f(in.sliceCoordZ, in.sliceCoordY, in.sliceCoordX, 1.0f);
        // A w of 0 is left undivided, as the division would give no finite point.
        if (r.w != 1.0f && r.w != 0.0f) {
            r.x /= r.w;
            r.y /= r.w;
            r.z /= r.w;
        }
        out.hasCursor2DPoint = true;
        out.cursor2DPoint = vmath::Vector3f(r.x, r.y, r.z);
        out.slices.axialSlice = sliceHolding(r.z, in.dims[2]);
        out.slices.coronalSlice = sliceHolding(r.y, in.dims[1]);
        out.slices.sagittalSlice = sliceHolding(r.x, in.dims[0]);
    } else {
        // The shared indices run opposite to the axis names here: X feeds the axial slice and Z
        // the sagittal one.
        out.slices.axialSlice = in.sliceVoxelX;
        out.slices.coronalSlice = in.sliceVoxelY;
        out.slices.sagittalSlice = in.sliceVoxelZ;
    }
    const vmath::Vector3f& p = in.upperCorner;
    const vmath::Vector3f& q = in.lowerCorner;
    out.clip.clipXLeft = static_cast<int>(q.x * dimX);
    out.clip.clipXRight = static_cast<int>(p.x * dimX);
    out.clip.clipYBottom = static_cast<int>(q.y * dimY);
    out.clip.clipYTop = static_cast<int>(p.y * dimY);
    // On z the pairing is swapped: the upper corner gives the back bound and the lower corner the
    // front, unlike x and y.
    out.clip.clipZBack = static_cast<int>(p.z * dimZ);
    out.clip.clipZFront = static_cast<int>(q.z * dimZ);
    return out;
}
