/*
 * Translates between slice sliders and clipping bounds through two tables that must stay exact
 * inverses, since a move sent one way comes back the other. Changing a bound or a mirrored flag in
 * one switch therefore needs the same change in the other. With maximum 10, mirrored slice 3 gives
 * voxel 8, and 8 gives 3 again. The remaining functions scale, order and name the bounds, relying
 * on the enumeration's order.
 */
#include "tovikSliceClipCoupling.h"

tovikClipMove clipMoveForSlice(int plane, int voxelOrder)
{
    // Any order other than 1 counts as radiological.
    const bool neurological = voxelOrder == 1;
    switch (plane) {
    case 1:
        return neurological ? tovikClipMove{tovikClipBound::XLeft, true} : tovikClipMove{tovikClipBound::XRight, false};
    case 2:
        return neurological ? tovikClipMove{tovikClipBound::YTop, true} : tovikClipMove{tovikClipBound::YBottom, true};
    default:
        return neurological ? tovikClipMove{tovikClipBound::ZFront, false}
                            : tovikClipMove{tovikClipBound::ZBack, false};
    }
}

tovikSliceMove sliceMoveForClip(tovikClipBound bound, int voxelOrder)
{
    const bool neurological = voxelOrder == 1;
    switch (bound) {
    case tovikClipBound::ZBack:
        return {!neurological, 0, false};
    case tovikClipBound::ZFront:
        return {neurological, 0, false};
    case tovikClipBound::XRight:
        return {!neurological, 1, false};
    case tovikClipBound::XLeft:
        return {neurological, 1, true};
    case tovikClipBound::YBottom:
        return {!neurological, 2, true};
    case tovikClipBound::YTop:
        return {neurological, 2, true};
    }
    return {false, 0, false};
}

float clipFraction(int v, int m)
{
    if (v == 1 || m <= 1)
        return 0.0f;
    return float(v - 1) / float(m - 1);
}

bool clipPartnerToMove(tovikClipBound moved, int lower, int upper, tovikClipBound& partner, int& value)
{
    if (upper >= lower)
        return false;
    // Bounds come in (lower, upper) pairs in the enumeration's order; the
    // partner takes the value of the bound just moved.
    const int index = int(moved);
    // Even indices are lower bounds. XLeft (0) moved to 60 with XRight at 50 gives partner 1,
    // XRight, and value 60.
    const bool movedLower = index % 2 == 0;
    partner = tovikClipBound(movedLower ? index + 1 : index - 1);
    value = movedLower ? lower : upper;
    return true;
}

tovikClipFace clipFace(tovikClipBound bound)
{
    // In the enumeration's order.
    static const tovikClipFace faces[]
        = {{"right", "R"}, {"left", "L"}, {"front", "F"}, {"back", "B"}, {"bottom", "B"}, {"top", "T"}};
    const int i = int(bound);
    return i >= 0 && i < 6 ? faces[i] : tovikClipFace{"", ""};
}
