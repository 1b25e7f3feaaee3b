#ifndef TOVIKSLICECLIPCOUPLING_H
#define TOVIKSLICECLIPCOUPLING_H

// How the slice sliders and the clipping sliders follow each other while
// "Sync with Clip 3D" is on, and how the clipping sliders become the box of
// the 3D view.
//
// Slice planes: 0 axial, 1 sagittal, 2 coronal. Slider values count voxels
// from 1 along the plane's axis (axial z, sagittal x, coronal y). Voxel
// order 0 is radiological, 1 neurological. The coupling moves a slider to a
// value that the slider itself then clamps to its range; a slider that
// already holds the value emits nothing, which ends the loop between the two
// kinds of sliders.

// Each axis as its (lower, upper) pair, in this order.
enum class tovikClipBound { XLeft, XRight, YBottom, YTop, ZBack, ZFront };

// One coupled move: the target takes the source value v, or, when mirrored,
// the target slider's maximum + 1 - v (coupledValue): slice v counted from
// the other end of the axis is voxel maximum + 1 - v, so the box's face
// lies on the slice shown and the two directions undo each other over the
// whole range 1 .. maximum.
struct tovikClipMove {
    tovikClipBound bound;
    bool mirrored;
};
struct tovikSliceMove {
    bool apply; // false: this bound drives no slice under this voxel order
    int plane;
    bool mirrored;
};

// The clipping bound a slice slider drives. Radiological: axial -> z back,
// sagittal -> x right, coronal -> y bottom (mirrored). Neurological: axial ->
// z front, sagittal -> x left (mirrored), coronal -> y top (mirrored). A plane
// outside 0..2 is taken as axial.
tovikClipMove clipMoveForSlice(int plane, int voxelOrder);

// The slice slider a clipping bound drives: the same pairs read backwards,
// each applying under its own voxel order only.
tovikSliceMove sliceMoveForClip(tovikClipBound bound, int voxelOrder);

inline int coupledValue(bool mirrored, int value, int targetMaximum)
{
    return mirrored ? targetMaximum + 1 - value : value;
}

// (v - 1) / (m - 1) in single precision: the bound's place in the box as a
// fraction 0..1. 0 for v at the slider's minimum 1, and for a slider without
// room (m <= 1), which would otherwise divide by zero.
float clipFraction(int v, int m);

// After bound moved, with lower and upper the pair's current values: the
// partner that must follow to keep left <= right, bottom <= top,
// back <= front, with its new value; false when the pair is in order.
bool clipPartnerToMove(tovikClipBound moved, int lower, int upper, tovikClipBound& partner, int& value);

// A bound as the window names it: the side of the patient its face clips
// from ("right") and the label of its slider and box ("R").
struct tovikClipFace {
    const char* side;
    const char* label;
};
tovikClipFace clipFace(tovikClipBound bound);

#endif
