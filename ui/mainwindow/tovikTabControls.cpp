#include "tovikTabControls.h"

#include <algorithm>
#include <cmath>

tovikPeelDepthRange computePeelDepthRange(double sx, double sy, double sz, int dimZ)
{
    tovikPeelDepthRange range;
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
    shown.depth = float(shown.layer - zeroLayer) * step;
    return shown;
}

int peelSliderMaximum(int zeroLayer, int layerCount)
{
    return std::max(0, layerCount - 1 - zeroLayer);
}

tovikRegisteredTabValues computeRegisteredTabValues(const tovikRegisteredTabInput& in)
{
    tovikRegisteredTabValues out;
    const float dimX = static_cast<float>(in.dims[0]);
    const float dimY = static_cast<float>(in.dims[1]);
    const float dimZ = static_cast<float>(in.dims[2]);
    if (in.referenceTab) {
        vmath::Vector4f r = in.sliceMatrix2D * vmath::Vector4f(in.sliceCoordZ, in.sliceCoordY, in.sliceCoordX, 1.0f);
        if (r.w != 1.0f && r.w != 0.0f) {
            r.x /= r.w;
            r.y /= r.w;
            r.z /= r.w;
        }
        out.hasCursor2DPoint = true;
        out.cursor2DPoint = vmath::Vector3f(r.x, r.y, r.z);
        out.slices.axialSlice = static_cast<int>(r.z * dimZ);
        out.slices.coronalSlice = static_cast<int>(r.y * dimY);
        out.slices.sagittalSlice = static_cast<int>(r.x * dimX);
    } else {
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
    out.clip.clipZBack = static_cast<int>(p.z * dimZ);
    out.clip.clipZFront = static_cast<int>(q.z * dimZ);
    return out;
}
