#ifndef TOVIKTABCONTROLS_H
#define TOVIKTABCONTROLS_H

// The numbers the main window puts into its shared tool controls when a tab
// is set up or selected. Plain arithmetic on values passed in, so that it can
// be checked without a window; the main window reads the shared state and
// writes the controls.

#include "tovikTabStates.h"
#include "vmath.h"

// The peel depth range of the reformatting dialog for a volume with voxel
// spacings sx, sy, sz (millimetres) and dimZ slices.
struct tovikPeelDepthRange {
    float depthStep = 0; // millimetres per depth step: half the mean spacing
    float cropRangeStart = 0; // the range in millimetres, at most 250 steps and at most 40 mm
    int sliderMaximum = 0; // last position of the depth slider (from 0)
};
tovikPeelDepthRange computePeelDepthRange(double sx, double sy, double sz, int dimZ);

// The layer the depth slider's position shows and its depth: position v is
// v steps under the fitted surface, the layer zeroLayer + v, kept within
// the layerCount built (from 1); depth (layer - zeroLayer) * step mm. With
// no layers built, layer max(1, v) at v * step mm.
struct tovikPeelLayer {
    int layer = 1;
    float depth = 0.0f;
};
tovikPeelLayer peelLayerAt(int position, int zeroLayer, int layerCount, float step);
// The last position of the depth slider over layerCount layers: the deepest.
int peelSliderMaximum(int zeroLayer, int layerCount);

// Slice and clipping positions of a tab while a registration exists, taken
// from the state the registered views share instead of the tab's own records.
struct tovikRegisteredTabInput {
    bool referenceTab = false; // the tab shows the reference study (its controls are locked)
    int dims[3] = {0, 0, 0}; // the tab volume's dimensions x, y, z
    // Reference tab: the shared slice coordinates (texture coordinates) mapped
    // through the column-major slice matrix; each slice box shows the slice
    // holding its coordinate.
    vmath::Matrix4f sliceMatrix2D;
    float sliceCoordX = 0, sliceCoordY = 0, sliceCoordZ = 0;
    // Other tabs: the shared slice voxel indices.
    int sliceVoxelX = 0, sliceVoxelY = 0, sliceVoxelZ = 0;
    // The clipping box published for this tab's study: upper and lower
    // corner in texture coordinates [0, 1].
    vmath::Vector3f upperCorner;
    vmath::Vector3f lowerCorner;
};
struct tovikRegisteredTabValues {
    TabSliceState slices; // synchronize left false: the caller keeps the check box's state
    TabClipState clip;
    bool hasCursor2DPoint = false; // only the reference tab projects the cursor
    vmath::Vector3f cursor2DPoint;
};
tovikRegisteredTabValues computeRegisteredTabValues(const tovikRegisteredTabInput& input);

#endif
