/*
 * Builds the matrices that carry points between the two volumes by chaining simple scales and
 * shifts around the registration matrices. Products act on column vectors, so each chain reads
 * from right to left. The forward matrix determines projection and modelView, the inverse only
 * slice, so callers must pass a matching pair.
 */
#include "tovikRegistrationMaps.h"

#include "tovikCursorFrame.h"

namespace tovikRegistrationMaps {

vmath::Matrix4f fromRowMajor(const vmath::Matrix4f& m)
{
    // The x translation, for instance, moves from element 3 of the row-major array to element 12.
    return m.transpose();
}

vmath::Matrix4f fromEngine(const double values[16])
{
    vmath::Matrix4f m;
    // The order is kept, so the result is still row-major; compute transposes it, and transposing
    // here as well would cancel that.
    for (int k = 0; k < 16; ++k)
        m.data[k] = static_cast<float>(values[k]);
    return m;
}

Maps compute(const vmath::Matrix4f& forward, const vmath::Matrix4f& inverse, const tovikCursorFrame& reference,
             const tovikCursorFrame& floating)
{
    Maps maps;
    float referenceDims[3], floatingDims[3];
    for (int i = 0; i < 3; ++i) {
        referenceDims[i] = static_cast<float>(reference.dimension(i));
        floatingDims[i] = static_cast<float>(floating.dimension(i));
    }
    // Written as a negated comparison so that a NaN extent is turned away too.
    if (!(reference.largestExtent() > 0.0) || floatingDims[0] <= 0.0f || floatingDims[1] <= 0.0f
        || floatingDims[2] <= 0.0f)
        return maps;
    const vmath::Matrix4f f = fromRowMajor(forward);
    const vmath::Matrix4f inv = fromRowMajor(inverse);
    const vmath::Vector3f half = reference.halfVoxels();
    const vmath::Vector4f extents = reference.scaleFactors();
    const vmath::Matrix4f s = vmath::Matrix4f::createScale(half.x, half.y, half.z);
    const vmath::Matrix4f dFloating = vmath::Matrix4f::createScale(floatingDims[0], floatingDims[1], floatingDims[2]);
    const vmath::Matrix4f dReference
        = vmath::Matrix4f::createScale(referenceDims[0], referenceDims[1], referenceDims[2]);
    // Takes 0 .. e to -e .. e: with e = 0.5, 0 becomes -0.5 and 0.5 stays 0.5.
    const vmath::Matrix4f toCube = vmath::Matrix4f::createScale(2.0f, 2.0f, 2.0f)
        * vmath::Matrix4f::createTranslation(-extents.x / 2, -extents.y / 2, -extents.z / 2, 1.0f);
    const vmath::Matrix4f fromCube
        = vmath::Matrix4f::createTranslation(0.5f, 0.5f, 0.5f, 1.0f) * vmath::Matrix4f::createScale(0.5f, 0.5f, 0.5f);
    // The matrices take voxel indices, voxel i's centre at index i: texture
    // coordinates t become indices t x dims - 0.5 and back.
    const vmath::Matrix4f toCentre = vmath::Matrix4f::createTranslation(-0.5f, -0.5f, -0.5f, 1.0f);
    const vmath::Matrix4f fromCentre = vmath::Matrix4f::createTranslation(0.5f, 0.5f, 0.5f, 1.0f);
    maps.projection = toCube * s * fromCentre * f * toCentre * dFloating * fromCube;
    maps.modelView = maps.projection.inverse();
    // With an identity inverse, 10 reference and 20 floating voxels on an axis, t = 0.05 becomes
    // index 0 and then 0.5 / 20 = 0.025, the centre of the first floating voxel.
    maps.slice = vmath::Matrix4f::createScale(1.0f / floatingDims[0], 1.0f / floatingDims[1], 1.0f / floatingDims[2])
        * fromCentre * inv * toCentre * dReference;
    return maps;
}

} // namespace tovikRegistrationMaps
