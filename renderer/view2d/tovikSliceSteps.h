#ifndef TOVIKSLICESTEPS_H
#define TOVIKSLICESTEPS_H

// What every slice renderer (a study's and a registration's) does alike in
// a frame, over the shared state: the cursor's step (the focused view
// places the shared cursor from the pointer, the others follow it), the
// cutting plane's step (rotate or move in the focused view, follow
// elsewhere), the trace's start, and the overlay texts common to both.
//
// Frames and units are those of tovikSliceGeometry; the cursor rules use
// the program-wide voxel order (tovikControl::voxelOrder).

#include "tovikSliceGeometry.h"
#include "vmathVector.h"

#include <array>
#include <string>

class tovikAcquisition;
class tovikTextRenderer;

namespace tovikSliceSteps {

// One view in one frame.
struct View {
    int plane = 0;
    int sliceCount = 0;
    vmath::Vector4f scale; // extents over the largest, w 1
    vmath::Vector3f voxelHalfSize;
    // The pointer and the one before it: slice-plane coordinates and widget
    // pixels.
    vmath::Vector3f pointer, previousPointer;
    int pointerPixel[2] = {0, 0}, previousPointerPixel[2] = {0, 0};
    // This view leads: it places the cursor and moves the plane.
    bool focused = false;
};

// The shared cursor (tovikControl::cursorPosition), read and written.
vmath::Vector3f sharedCursor();
void setSharedCursor(const vmath::Vector3f& cursor);

// The shared cursor to the centre of the voxel under the view's pointer in
// its slice, and the slice numbers of the three planes with it, whatever
// the cursor's display: a pick. False, nothing written, when the pointer
// lies outside the volume.
bool cursorOnPointerVoxel(const View& view, int slice);

// A plane of a volume seen without a pointer (not focused): the geometry
// its views convert the shared cursor with.
View volumeView(const tovikAcquisition& volume, int plane);
// The slice of the view's plane that holds the shared cursor.
int sharedCursorSlice(const View& view);
// The slices of the three planes (indexed 0 axial, 1 sagittal, 2 coronal)
// that hold a point of the cursor frame, numbered as the views' labels
// number them in the program-wide voxel order: from 1, the coronal slices
// from the back, the sagittal ones mirrored in the neurological order.
std::array<int, 3> labelledSlices(const tovikAcquisition& volume, const vmath::Vector3f& point);
// Puts the shared cursor on the centre of a slice of the view's plane; its
// two other coordinates stay.
void moveSharedCursorToSlice(const View& view, int slice);

// The trace a view starts with, and its colour.
std::array<vmath::Vector3f, 4> initialPlaneLine(int plane);
vmath::Vector4f planeLineColour(int plane);
// The shared cutting plane every slice view resets when it initialises.
void resetSharedPlane();

// The eleven texts every slice view shows, from the volume's descriptive
// texts (items 0 .. 10: slice, left and right letters, slab, institution,
// model, series, patient id, birth date, study, view name); earlier items
// are removed first.
void setupLabels(tovikTextRenderer& text, const tovikAcquisition* volume, int plane);
// The same of two volumes drawn together: each text is the first's, or
// "first / second" where the second's differs.
void setupLabels(tovikTextRenderer& text, const tovikAcquisition* volume, const tovikAcquisition* second, int plane);
// The slice label and the places that depend on the window size.
void updateLabels(tovikTextRenderer& text, int plane, int slice, int sliceCount, int voxelOrder, int width, int height);

} // namespace tovikSliceSteps

#endif
