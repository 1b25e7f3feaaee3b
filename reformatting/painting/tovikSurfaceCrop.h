#ifndef TOVIKSURFACECROP_H
#define TOVIKSURFACECROP_H

// The crop under a painted reformatting surface: the surface is fitted to
// the darkest band beneath it and peeled inward into depth layers.
//
// Mesh frame: with d_i the dimension, h_i the spacing (mm), e_i = d_i h_i,
// e_max the largest extent and s_i = e_i / e_max, a coordinate p_i lies at
// X_i = (p_i / s_i + 1) / 2 * e_i millimetres from the volume's corner; one
// millimetre is 2 / e_max in the frame. Vertices move along their stored unit
// normals, which the crop never recomputes.
//
// Layers: loop entry k holds x, y, z of the boundary loop from the outer
// loop's reference half-edge; triangle entry k nine floats per active face in
// ascending face id order. Entries are appended to.

#include "tovikControl.h"
#include "tovikHalfMesh.h"

#include <cstdint>

class tovikAcquisition;
class HeadSurfaceBuilder;

// One pass of the 9-tap kernel along axis 0 (x), 1 (y) or 2 (z): taps
// outside the axis are left out, not renormalised; sums truncated.
void cropBlurAxis(const std::uint16_t* in, std::uint16_t* out, int dx, int dy, int dz, int axis);
// Three passes of the 9-tap kernel (x from `volume` into a, y from a into b,
// z from b into a), taps outside the axis left out, sums truncated.
void cropBlurVolume(const std::uint16_t* volume, int dx, int dy, int dz, std::uint16_t* a, std::uint16_t* b);

// Moves every face vertex of the mesh (ascending id) inward along its normal
// to the darkest valley of its smoothed profile in the blurred volume (at
// most duraThickness mm; the full thickness when there is no valley), then
// relaxes the surface twice. The blurred copies are published in
// tovikControl::crSmoothedVolumeData and crVolumeData while the fit runs.
void cropVolume(tovikHalfMesh* mesh, const tovikAcquisition& volume, int duraThickness);

struct tovikCropSettings {
    float maxExtent = 0.0f; // mm, the volume's largest extent
    float depthStep = 0.0f; // mm between layers
    float cropRangeStart = 0.0f; // mm peeled
    int duraThickness = 0; // mm, deepest fit
};

// The layer of a crop lying on its fitted surface: the layers start 4 mm
// outside it, rounded up to whole steps of depthStep.
int cropZeroDepthLayer(float depthStep);

// The whole crop of `surface`: layer 0 5 mm outside it, the fit, then layers
// from cropZeroDepthLayer steps outside the fitted surface inward by
// depthStep over the range (layer k lies (k - cropZeroDepthLayer) depthStep
// mm under the fitted surface).
// The surface fitted is the surface peeled; after the fit it is snapshotted
// into `snapshot` (when given) so that an export writes the fitted surface.
// Layers go to slots 0, 1, ...; slots beyond the arrays' capacity
// are left out. Returns the number of layers recorded; throws
// std::runtime_error for a null or empty surface or a non-positive extent.
int cropUnderSurface(tovikHalfMesh* surface, const tovikAcquisition& volume, const tovikCropSettings& settings,
                     tovikControl::LayerArray& loops, tovikControl::LayerArray& triangles,
                     HeadSurfaceBuilder* snapshot = nullptr);

// The crop on the shared state: the current reformatting surface, the shared
// settings and layer arrays; sets cropCount and crLayerCount to the layers
// made, crZeroDepthLayer, then paintMode false and cropActive true. Throws std::runtime_error
// ("... -> There is no painted surface to crop!") when there is no surface;
// then nothing changes.
int cropCurrentSurface(const tovikAcquisition& volume, HeadSurfaceBuilder* snapshot = nullptr);

#endif
