/*
 * Moves the shared cursor kept in tovikControl, turns it into slice numbers, and writes the
 * overlay texts of a slice view. A pointer pick is snapped to a voxel centre and stored as the
 * shared cursor; slice numbers are then derived from that point and a view's scale and half voxel
 * sizes, so no slice is stored per view here. Texts are addressed by index: setupLabels creates
 * the items in a fixed order and updateLabels rewrites some of them, so setupLabels must run first
 * and both must change together.
 */
#include "tovikSliceSteps.h"

#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikCursorFrame.h"
#include "tovikTextRenderer.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace geometry = tovikSliceGeometry;

namespace tovikSliceSteps {

namespace {
const char* const kPlaneNames[3] = {"AXI", "SAG", "COR"};
const char* const kViewNames[3] = {"Axial view", "Sagittal view", "Coronal view"};

// The pattern must hold exactly one floating-point conversion; a result longer than 63 characters
// is cut.
std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}

vmath::Vector3f sharedCursor()
{
    return vmath::Vector3f(tovikControl::cursorPosition[0], tovikControl::cursorPosition[1],
                           tovikControl::cursorPosition[2]);
}

void setSharedCursor(const vmath::Vector3f& c)
{
    tovikControl::cursorPosition[0] = c.x;
    tovikControl::cursorPosition[1] = c.y;
    tovikControl::cursorPosition[2] = c.z;
}

// All three axes are checked before anything is written, so a pick that fails on the last axis
// still leaves the old cursor and slice numbers whole.
bool cursorOnPointerVoxel(const View& view, int slice)
{
    const geometry::PointerCursor c = geometry::cursorFromPointer(
        view.plane, static_cast<int>(tovikControl::voxelOrder), slice, view.scale, view.voxelHalfSize, view.pointer);
    const float in[3] = {c.cursor.x, c.cursor.y, c.cursor.z};
    const float scale[3] = {view.scale.x, view.scale.y, view.scale.z};
    const float half[3] = {view.voxelHalfSize.x, view.voxelHalfSize.y, view.voxelHalfSize.z};
    float centre[3];
    for (int i = 0; i < 3; ++i) {
        // Written as a negation so that NaN is refused along with zero and negative sizes, before
        // the divisions by half below.
        if (!(half[i] > 0.0f))
            return false;
        // Voxel k spans k - 0.5 .. k + 0.5; the axis holds scale / half of them.
        const double k = std::floor(tovikCursorFrame::voxelOnAxis(in[i], scale[i], half[i]) + 0.5);
        // With scale 1 and half 0.25 the axis holds 4 voxels: position 3.4 gives k = 3 and passes,
        // 3.5 gives k = 4 and fails. Rounding the quotient keeps a float result such as 4.0000002
        // from admitting a fifth voxel.
        if (!(k >= 0.0 && k < std::round(double(scale[i]) / half[i])))
            return false;
        centre[i] = static_cast<float>(tovikCursorFrame::coordinateOnAxis(k, scale[i], half[i]));
    }
    setSharedCursor(vmath::Vector3f(centre[0], centre[1], centre[2]));
    tovikControl::sliceVoxelX = static_cast<std::uint16_t>(c.sliceVoxelX);
    tovikControl::sliceVoxelY = static_cast<std::uint16_t>(c.sliceVoxelY);
    tovikControl::sliceVoxelZ = static_cast<std::uint16_t>(c.sliceVoxelZ);
    return true;
}

View volumeView(const tovikAcquisition& volume, int plane)
{
    const tovikCursorFrame& frame = volume.cursorFrame();
    View view;
    view.plane = plane;
    view.sliceCount = frame.dimension(geometry::sliceAxis(plane));
    view.scale = frame.scaleFactors();
    view.voxelHalfSize = frame.halfVoxels();
    return view;
}

int sharedCursorSlice(const View& view)
{
    const int order = static_cast<int>(tovikControl::voxelOrder);
    return geometry::followSharedCursor(view.plane, order, sharedCursor(), view.scale, view.voxelHalfSize,
                                        view.sliceCount)
        .slice;
}

// Uses the same conversion as sharedCursorSlice, but on the given point, so the shared cursor is
// neither read nor moved.
std::array<int, 3> labelledSlices(const tovikAcquisition& volume, const vmath::Vector3f& point)
{
    const int order = static_cast<int>(tovikControl::voxelOrder);
    std::array<int, 3> slices{};
    for (int plane = 0; plane < 3; ++plane) {
        const View view = volumeView(volume, plane);
        slices[std::size_t(plane)]
            = geometry::followSharedCursor(plane, order, point, view.scale, view.voxelHalfSize, view.sliceCount).slice;
    }
    return slices;
}

void moveSharedCursorToSlice(const View& view, int slice)
{
    const int order = static_cast<int>(tovikControl::voxelOrder);
    const float c = geometry::cursorOnSliceAxis(view.plane, order, slice, view.scale, view.voxelHalfSize);
    // Only the component across the slices is replaced; sliceVoxelX, sliceVoxelY and sliceVoxelZ
    // keep their values.
    tovikControl::cursorPosition[geometry::sliceAxis(view.plane)] = c;
}

std::array<vmath::Vector3f, 4> initialPlaneLine(int plane)
{
    // d is half the square root of 2, so the sagittal diagonal is 2 long, like the horizontal
    // trace of the other planes. The tick starts at the centre, at right angles to the trace: 0.2
    // long in the sagittal view, about 0.14 in the others.
    const float d = 0.70710677f, marker = 0.14142136f;
    if (plane == 1)
        return {vmath::Vector3f(-d, d, 0), vmath::Vector3f(d, -d, 0), vmath::Vector3f(0, 0, 0),
                vmath::Vector3f(marker, marker, 0)};
    return {vmath::Vector3f(-1, 0, 0), vmath::Vector3f(1, 0, 0), vmath::Vector3f(0, 0, 0),
            vmath::Vector3f(0, marker, 0)};
}

vmath::Vector4f planeLineColour(int plane)
{
    if (plane == 0)
        return vmath::Vector4f(1, 0, 1, 1);
    if (plane == 1)
        return vmath::Vector4f(0, 1, 1, 1);
    return vmath::Vector4f(0, 0, 1, 1);
}

void resetSharedPlane()
{
    tovikControl::clippingPlanePoint = vmath::Vector3f(0, 0, 0);
    // Unit length to float precision (0.5 + 0.5), tilted 45 degrees between -y and +z; code that
    // replaces it should keep it normalised.
    tovikControl::clippingPlaneNormal = vmath::Vector3f(-4.3711399e-05f, -0.70710677f, 0.70710677f);
}

void setupLabels(tovikTextRenderer& t, const tovikAcquisition* a, int plane)
{
    setupLabels(t, a, nullptr, plane);
}

// Each add appends an item, and the calls with index -1 that follow it address that newest item,
// so they must stay directly behind their add.
void setupLabels(tovikTextRenderer& t, const tovikAcquisition* a, const tovikAcquisition* second, int plane)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The items of an earlier set-up go: indices are fixed.
    while (t.getTextCount() > 0)
        t.removeText(0);
    t.setFontSize(15, 6);
    auto add = [&t](const std::string& text, float r, float g, float b) {
        t.addText(text.c_str());
        t.setTextColor(r, g, b, 1.0f, -1);
    };
    // A text of the volume, or of both volumes ("first / second") where
    // they differ.
    auto of = [a, second](const std::function<std::string(const tovikAcquisition&)>& field) {
        // Without a first volume the text is empty, and the second's then stands alone. The
        // comparison is made on finished texts: spacings 1.0001 and 1.0004 both print as 1.000mm
        // and appear once.
        const std::string first = a ? field(*a) : std::string();
        if (second == nullptr)
            return first;
        const std::string other = field(*second);
        if (other == first || other.empty())
            return first;
        return first.empty() ? other : first + " / " + other;
    };
    add("Im: 0/0", 0, 1, 0);
    t.setTextPosition(20, 5, -1);
    // Items 1 and 2 only hold their places here; updateLabels gives them their letters and
    // positions.
    add("", 1, 1, 0);
    add("", 1, 1, 0);
    // The spacing is taken along the axis the slices are stacked on, not within the slice.
    const std::uint16_t axis = static_cast<std::uint16_t>(geometry::sliceAxis(plane));
    add("Slab: " + of([axis](const tovikAcquisition& v) { return format("%.3fmm", v.getPixelSpacing(axis)); }), 1, 1,
        1);
    add(of([](const tovikAcquisition& v) { return v.getInstitutionName(); }), 1, 1, 1);
    t.setTextPosition(20, 0, -1);
    t.alignTextRight(-1, 0);
    add(of([](const tovikAcquisition& v) { return v.getManufacturerModelName(); }), 1, 1, 1);
    t.setTextPosition(35, 0, -1);
    t.alignTextRight(-1, 5);
    add(of([](const tovikAcquisition& v) { return v.getSeriesDescription(); }), 1, 1, 1);
    t.setTextPosition(35, 5, -1);
    add("ID: " + of([](const tovikAcquisition& v) { return v.getPatientID(); }), 1, 1, 1);
    add("Birth: " + of([](const tovikAcquisition& v) { return v.getPatientBirthDate(); }), 1, 1, 1);
    add("Study: " + of([](const tovikAcquisition& v) { return v.getStudyDescription(); }), 1, 1, 1);
    t.setTextPosition(5, 5, -1);
    add(kViewNames[plane >= 0 && plane < 3 ? plane : 0], 1, 1, 1);
    t.setTextPosition(5, 0, -1);
    t.alignTextRight(-1, 5);
}

void updateLabels(tovikTextRenderer& t, int plane, int slice, int sliceCount, int voxelOrder, int width, int height)
{
    // Fewer than eleven items means setupLabels has not filled the set, and the indices below
    // would not name the intended texts.
    if (t.getTextCount() < 11)
        return;
    const int p = plane >= 0 && plane < 3 ? plane : 0;
    char text[64];
    std::snprintf(text, sizeof text, "Im: %i/%i %s", slice, sliceCount, kPlaneNames[p]);
    t.setText(text, 0);
    // The voxel order mirrors the patient's left-right axis only: the
    // sagittal view keeps anterior on the left in both orders.
    const bool sagittal = plane == 1;
    // Any order other than 1 puts R on the left and L on the right in the axial and coronal views.
    t.setText(sagittal ? "A" : voxelOrder == 1 ? "L" : "R", 1);
    t.setText(sagittal ? "P" : voxelOrder == 1 ? "R" : "L", 2);
    const std::uint16_t h = static_cast<std::uint16_t>(height), w = static_cast<std::uint16_t>(width);
    // Positions are given as row, then column. In a window 400 wide and 512 high the letters sit
    // on row 256 at columns 5 and 390, the slab and birth date on row 492 and the patient id on
    // row 477.
    t.setTextPosition(static_cast<std::uint16_t>(h / 2), 5, 1);
    t.setTextPosition(static_cast<std::uint16_t>(h / 2), static_cast<std::uint16_t>(w - 10), 2);
    t.setTextPosition(static_cast<std::uint16_t>(h - 20), 5, 3);
    t.setTextPosition(static_cast<std::uint16_t>(h - 35), 5, 7);
    t.alignTextRight(7, 5);
    t.setTextPosition(static_cast<std::uint16_t>(h - 20), 5, 8);
    t.alignTextRight(8, 5);
}

} // namespace tovikSliceSteps
