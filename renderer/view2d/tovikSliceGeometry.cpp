/*
 * Converts between window pixels, slice-plane coordinates, slice numbers and the volume
 * coordinates of the cursor and the cutting plane. Results depend on the arguments alone; the zoom
 * reference, plane point and normal belong to the caller and are updated through references.
 * Cursor and plane positions become slice numbers in sliceAt, and slice numbers become positions
 * in sliceCentre. The sign flips for voxel order and coronal counting sit in the plane branches,
 * so a flip changed in a writer must change in its readers: cursorFromPointer with
 * followSharedCursor, and movedPlanePoint with planeInView and planeFollowSlice.
 */
#include "tovikSliceGeometry.h"

#include "tovikCursorFrame.h"

#include <algorithm>
#include <cmath>

namespace tovikSliceGeometry {

int checkedSlice(double value, int maximum);

namespace {
// The smallest component that counts as non-zero in the plane tools.
const double kEpsilon = 4.37114e-05;
// Upper bound for slice numbers on axes whose slice count is not passed in; cursorFromPointer uses
// it.
const int kMaxVoxelNumber = 65535;

// Slice s (from 1) is voxel s - 1 of its axis: it covers offsets
// 2 (s - 1) vs .. 2 s vs from the low end of the axis, and its centre lies
// at (2 s - 1) vs - sc in normalised units (the cursor's frame).
double sliceCentre(int slice, float vs, float sc)
{
    return tovikCursorFrame::coordinateOnAxis(slice - 1.0, sc, vs);
}

// The slice (from 1) holding the point at the offset (normalised units)
// from the low end of an axis, kept within 1 .. maximum.
int sliceAt(double offset, float vs, int maximum)
{
    // An axis without slices gives 0; the lower bound of 1 further down would otherwise name a
    // slice that does not exist.
    if (maximum < 1)
        return 0;
    // The offset is the cursor coordinate of an axis whose low face is at 0;
    // an axis without voxel size puts it on voxel 0.
    const double index = tovikCursorFrame::voxelOnAxis(offset, 0.0, vs) + 0.5;
    if (std::isnan(index))
        return 1;
    // floor gives a boundary between two slices to the upper one. With vs = 0.1 an offset of 0.5
    // has index 2.5 and lies in slice 3. Offsets below the low end are raised to 1 by max, those
    // past the high end are cut to maximum by checkedSlice.
    return std::max(1, checkedSlice(std::floor(index) + 1.0, maximum));
}

}

std::array<int, 4> squareViewport(int width, int height)
{
    // Integer division splits the margin, so an odd one leaves its extra pixel on the far side:
    // 801 x 600 gives x = 100 with 101 pixels to the right of the square.
    if (width < height)
        return {0, (height - width) / 2, width, width};
    return {(width - height) / 2, 0, height, height};
}

float sliceTexCoord(int slice, int sliceCount)
{
    if (sliceCount == 0)
        return 0.0f;
    // Slice 3 of 10 gives 5 / 20 = 0.25, the middle of the range 0.2 .. 0.3 it covers.
    return static_cast<float>(2 * slice - 1) / static_cast<float>(2 * sliceCount);
}

int centreSlice(int sliceCount)
{
    // 10 slices give 6, 9 give 5 and 1 gives 1.
    return sliceCount < 1 ? 0 : sliceCount / 2 + 1;
}

vmath::Vector2<float> pixelCentre(int x, int y, int windowHeight)
{
    // The half pixel is added in x but subtracted in y because y changes direction: in a window
    // 600 high, row 0 becomes 599.5 and row 599 becomes 0.5.
    return vmath::Vector2<float>(static_cast<float>(x) + 0.5f, static_cast<float>(windowHeight - y) - 0.5f);
}

float zoomStep(float reference[2], int x, int y, int width, int height)
{
    // Without a reference inside the view there is no drag to measure, so this call only sets one
    // and scaling waits for a later call.
    if (reference[0] < 0 || reference[0] > width || reference[1] < 0 || reference[1] > height) {
        reference[0] = static_cast<float>(x);
        reference[1] = static_cast<float>(y);
        return 0.0f;
    }
    const int dx = static_cast<int>(x - reference[0]), dy = static_cast<int>(y - reference[1]);
    const double diagonal = std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
    const double ratio = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) / diagonal;
    // A short drag leaves the reference where it is, so slow movement adds up over several calls
    // until it passes the threshold. The negated test also stops the not-a-number that 0 / 0 gives
    // in a view of no size.
    if (!(ratio > 0.05))
        return 0.0f;
    reference[0] = static_cast<float>(x);
    reference[1] = static_cast<float>(y);
    // In a 600 x 800 view the diagonal is 1000: a drag by (60, -80) is 100 long and gives 1.1, one
    // by (60, 80) gives 0.9. Only the sign of dy picks the direction, so a level drag shrinks.
    const float factor = static_cast<float>(dy < 0 ? 1.0 + ratio : 1.0 - ratio);
    // A downward drag at least as long as the diagonal ends here with 0; the reference has moved
    // to the pointer all the same.
    return factor > 0.0f ? factor : 0.0f;
}

int checkedSlice(double value, int maximum)
{
    // Both ends are settled before the cast, since converting a double that does not fit an int is
    // undefined behaviour. With a maximum of 10, 0.7 gives 0, 3.9 gives 3 and infinity gives 10.
    if (std::isnan(value) || value <= 0.0)
        return 0;
    if (value >= maximum)
        return maximum;
    return static_cast<int>(value);
}

SliceQuad sliceQuad(int plane, int voxelOrder, int slice, int sliceCount, const vmath::Vector4f& scale)
{
    SliceQuad q;
    const float t = sliceTexCoord(slice, sliceCount);
    float h = scale.x, v = scale.y; // in-plane half extents
    if (plane == 1) {
        h = scale.y;
        v = scale.z;
    } else if (plane == 2) {
        h = scale.x;
        v = scale.z;
    }
    // The corners run top right, top left, bottom left, bottom right. tovikSliceOverlay::drawQuad
    // draws them as a triangle fan, which needs this walk round the edge, and texCoords must keep
    // the same order.
    q.positions[0] = vmath::Vector3f(h, v, 0);
    q.positions[1] = vmath::Vector3f(-h, v, 0);
    q.positions[2] = vmath::Vector3f(-h, -v, 0);
    q.positions[3] = vmath::Vector3f(h, -v, 0);
    const float left = voxelOrder == 1 ? 1.0f : 0.0f; // texture x at the screen's left
    const float right = 1.0f - left;
    if (plane == 0) {
        q.texCoords[0] = vmath::Vector3f(right, 0, t);
        q.texCoords[1] = vmath::Vector3f(left, 0, t);
        q.texCoords[2] = vmath::Vector3f(left, 1, t);
        q.texCoords[3] = vmath::Vector3f(right, 1, t);
    } else if (plane == 1) {
        // This view shows y and z, so mirroring x cannot swap its left and right; it reverses the
        // direction in which slices are counted. Slice 1 of 10 samples x = 0.05 in order 0 and
        // 0.95 in order 1.
        const float a = voxelOrder == 1 ? 1.0f - t : t;
        q.texCoords[0] = vmath::Vector3f(a, 1, 1);
        q.texCoords[1] = vmath::Vector3f(a, 0, 1);
        q.texCoords[2] = vmath::Vector3f(a, 0, 0);
        q.texCoords[3] = vmath::Vector3f(a, 1, 0);
    } else {
        // Coronal slices are counted from the posterior end.
        const float u = 1.0f - t;
        q.texCoords[0] = vmath::Vector3f(right, u, 1);
        q.texCoords[1] = vmath::Vector3f(left, u, 1);
        q.texCoords[2] = vmath::Vector3f(left, u, 0);
        q.texCoords[3] = vmath::Vector3f(right, u, 0);
    }
    return q;
}

std::vector<vmath::Vector2<float>> orderCurve(const std::vector<vmath::Vector2<float>>& points)
{
    std::vector<vmath::Vector2<float>> ordered;
    if (points.empty())
        return ordered;
    std::size_t current = 0;
    float lowest = 1000000.0f;
    // The strict comparison keeps the first of several equally low points.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].y < lowest) {
            lowest = points[i].y;
            current = i;
        }
    std::vector<bool> taken(points.size(), false);
    for (std::size_t step = 0; step < points.size(); ++step) {
        ordered.push_back(points[current]);
        taken[current] = true;
        // The start value is also the longest step allowed. When no untaken point is nearer than
        // this, next stays at current and the loop ends, leaving the rest out; the same exit
        // serves when all points are taken. Duplicates are at distance 0 and stay in the result.
        float nearest = 100000.0f;
        std::size_t next = current;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (taken[i])
                continue;
            const float dx = points[i].x - points[current].x, dy = points[i].y - points[current].y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < nearest) {
                nearest = d;
                next = i;
            }
        }
        if (next == current)
            break;
        current = next;
    }
    return ordered;
}

vmath::Vector3f unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m, const int viewport[4])
{
    const vmath::Vector4f ndc(2.0f * (x - viewport[0]) / viewport[2] - 1.0f,
                              2.0f * (y - viewport[1]) / viewport[3] - 1.0f, 2.0f * depth - 1.0f, 1.0f);
    // There is no division by w, so the result holds for matrices that keep w at 1, such as an
    // orthographic projection times an affine model-view.
    const vmath::Vector4f q = m.inverse() * ndc;
    return vmath::Vector3f(q.x, q.y, q.z);
}

bool unprojectChecked(float x, float y, float depth, const vmath::Matrix4f& m, const int viewport[4],
                      vmath::Vector3f& p)
{
    const float d = m.det();
    // A not-a-number determinant passes the comparison with 0; isfinite catches it.
    if (!(d != 0.0f) || !std::isfinite(d) || viewport[2] == 0 || viewport[3] == 0)
        return false;
    const vmath::Vector3f q = unprojectPoint(x, y, depth, m, viewport);
    // A tiny determinant can still make the inverse overflow, so the result is tested before p is
    // written.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        return false;
    p = q;
    return true;
}

vmath::Vector3f projectPoint(const vmath::Vector3f& p, const vmath::Matrix4f& modelView,
                             const vmath::Matrix4f& projection)
{
    const vmath::Vector4f q = projection * (modelView * vmath::Vector4f(p.x, p.y, p.z, 1.0f));
    return vmath::Vector3f(q.x, q.y, q.z);
}

float cursorOnSliceAxis(int plane, int voxelOrder, int slice, const vmath::Vector4f& sc, const vmath::Vector3f& vs)
{
    // Slices count from the low end of z, from the high end of y, and from the end of x that the
    // voxel order picks. The axes are symmetric about 0, so negating a centre switches ends: with
    // sc = 1 and vs = 0.1, slice 3 lies at -0.5 on z and at 0.5 on y.
    if (plane == 0)
        return static_cast<float>(sliceCentre(slice, vs.z, sc.z));
    if (plane == 2)
        return static_cast<float>(-sliceCentre(slice, vs.y, sc.y));
    const double centre = sliceCentre(slice, vs.x, sc.x);
    return static_cast<float>(voxelOrder == 1 ? -centre : centre);
}

PointerCursor cursorFromPointer(int plane, int voxelOrder, int slice, const vmath::Vector4f& sc,
                                const vmath::Vector3f& vs, const vmath::Vector3f& pointer)
{
    PointerCursor r;
    // Only the cursor is mirrored. The sagittal number uses the pointer's own x, because those
    // slices count from the screen's left in both voxel orders.
    const float px = voxelOrder == 1 ? -pointer.x : pointer.x;
    const float depth = cursorOnSliceAxis(plane, voxelOrder, slice, sc, vs);
    auto number = [](double offset, float v) { return sliceAt(offset, v, kMaxVoxelNumber); };
    if (plane == 0) {
        r.cursor = vmath::Vector3f(px, -pointer.y, depth);
        r.sliceVoxelZ = number(pointer.x + sc.x, vs.x);
        r.sliceVoxelY = number(pointer.y + sc.y, vs.y);
        r.sliceVoxelX = slice;
    } else if (plane == 2) {
        r.cursor = vmath::Vector3f(px, depth, pointer.y);
        r.sliceVoxelZ = number(pointer.x + sc.x, vs.x);
        r.sliceVoxelY = slice;
        r.sliceVoxelX = number(pointer.y + sc.z, vs.z);
    } else {
        r.cursor = vmath::Vector3f(depth, pointer.x, pointer.y);
        r.sliceVoxelZ = slice;
        r.sliceVoxelY = number(sc.y - r.cursor.y, vs.y);
        r.sliceVoxelX = number(pointer.y + sc.z, vs.z);
    }
    r.marker = vmath::Vector3f(pointer.x, pointer.y, 0.0f);
    return r;
}

SharedCursor followSharedCursor(int plane, int voxelOrder, const vmath::Vector3f& c, const vmath::Vector4f& sc,
                                const vmath::Vector3f& vs, int sliceCount)
{
    SharedCursor r;
    const float sign = voxelOrder == 1 ? -1.0f : 1.0f;
    if (plane == 0) {
        // Each offset is measured from the end where the plane's count starts, which undoes
        // cursorOnSliceAxis: a coronal cursor at 0.5 with sc = 1 and vs = 0.1 has offset 0.5 and
        // gives slice 3 again.
        r.slice = sliceAt(c.z + sc.z, vs.z, sliceCount);
        r.marker = vmath::Vector3f(sign * c.x, -c.y, c.z);
    } else if (plane == 2) {
        r.slice = sliceAt(sc.y - c.y, vs.y, sliceCount);
        r.marker = vmath::Vector3f(sign * c.x, c.z, c.y);
    } else {
        r.slice = sliceAt(voxelOrder == 1 ? sc.x - c.x : c.x + sc.x, vs.x, sliceCount);
        r.marker = vmath::Vector3f(c.y, c.z, c.x);
    }
    return r;
}

std::array<vmath::Vector3f, 4> planeLine(const vmath::Vector2<float>& p, float l, float m)
{
    double r = 0.0, o = 1.0;
    // (r, o) is the unit vector perpendicular to (l, m): for (3, 4), k = 0.75, r = 0.8 and o =
    // -0.6. A normal with almost no vertical part would make k blow up, so the trace then keeps
    // the vertical default (0, 1).
    if (std::fabs(static_cast<double>(m)) > kEpsilon) {
        const double k = static_cast<double>(l) / m;
        r = 1.0 / std::sqrt(k * k + 1.0);
        o = -k * r;
    }
    const double length = std::sqrt(static_cast<double>(l) * l + static_cast<double>(m) * m);
    // Without an in-view normal the marker points up the view.
    const double mx = length > 0.0 ? 0.1 * l / length : 0.0;
    const double my = length > 0.0 ? 0.1 * m / length : 0.1;
    return {vmath::Vector3f(static_cast<float>(p.x + r), static_cast<float>(p.y + o), 0),
            vmath::Vector3f(static_cast<float>(p.x - r), static_cast<float>(p.y - o), 0), vmath::Vector3f(p.x, p.y, 0),
            vmath::Vector3f(static_cast<float>(p.x + mx), static_cast<float>(p.y + my), 0)};
}

void planeInView(int plane, int voxelOrder, const vmath::Vector3f& q, const vmath::Vector3f& n,
                 vmath::Vector2<float>& p, float& l, float& m)
{
    const bool mirrored = voxelOrder == 1;
    if (plane == 0) {
        // The plane point's x has the opposite sign to the shared cursor's x, while the normal's x
        // has the same sense as the cursor's. That is why p and l flip in opposite cases;
        // movedPlanePoint and planeFollowSlice rely on the same convention.
        p = vmath::Vector2<float>(mirrored ? q.x : -q.x, -q.y);
        l = mirrored ? -n.x : n.x;
        m = -n.y;
    } else if (plane == 1) {
        p = vmath::Vector2<float>(q.y, q.z);
        l = n.y;
        m = n.z;
    } else {
        p = vmath::Vector2<float>(mirrored ? q.x : -q.x, q.z);
        l = mirrored ? -n.x : n.x;
        m = n.z;
    }
}

vmath::Vector3f movedPlanePoint(int plane, int voxelOrder, int slice, const vmath::Vector4f& sc,
                                const vmath::Vector3f& vs, const vmath::Vector3f& b)
{
    const bool mirrored = voxelOrder == 1;
    if (plane == 0)
        return vmath::Vector3f(mirrored ? b.x : -b.x, -b.y, static_cast<float>(sliceCentre(slice, vs.z, sc.z)));
    if (plane == 1) {
        const double centre = sliceCentre(slice, vs.x, sc.x);
        return vmath::Vector3f(static_cast<float>(mirrored ? centre : -centre), b.x, b.y);
    }
    return vmath::Vector3f(mirrored ? b.x : -b.x, static_cast<float>(-sliceCentre(slice, vs.y, sc.y)), b.y);
}

bool rotatePlane(int plane, int voxelOrder, int slice, const vmath::Vector4f& sc, const vmath::Vector3f& vs,
                 const vmath::Vector3f& a, const vmath::Vector3f& b, vmath::Vector3f& q, vmath::Vector3f& n,
                 vmath::Vector3f& cursor)
{
    // The refusals all come before the first write, so q, n and cursor are untouched when false is
    // returned.
    if (std::fabs(static_cast<double>(a.x) - b.x) < kEpsilon || std::fabs(static_cast<double>(a.y) - b.y) < kEpsilon)
        return false;
    vmath::Vector3f u = a - q, v = b - q;
    const float ul = u.length(), vl = v.length();
    if (!(ul >= kEpsilon) || !(vl >= kEpsilon))
        return false;
    u = u * (1.0f / ul);
    v = v * (1.0f / vl);
    // Rounding can take the product just past 1; acos would give NaN.
    const double dot = std::max(-1.0, std::min(1.0, static_cast<double>(u.dotProduct(v))));
    double theta = std::acos(dot);
    // acos gives no direction, so the cross product supplies it: a counterclockwise turn, y up,
    // makes theta negative. From (1, 0) to (0.6, 0.8) the cross product is 0.8 and theta is about
    // -0.93.
    if (u.x * v.y - u.y * v.x > 0)
        theta = -theta;
    const bool mirrored = voxelOrder == 1;
    if (plane == 0) {
        // The sign of phi in each branch offsets the flips of planeInView, so the normal turns the
        // same way on the screen for each plane and voxel order.
        const double phi = mirrored ? -theta : theta;
        // Both new components are computed before either is stored, since each formula reads the
        // two old ones. The component along the slice axis stays, so the normal keeps its length.
        const double nx = std::cos(phi) * n.x - std::sin(phi) * n.y;
        const double ny = std::sin(phi) * n.x + std::cos(phi) * n.y;
        n.x = static_cast<float>(nx);
        n.y = static_cast<float>(ny);
        cursor.x = mirrored ? b.x : -b.x;
        cursor.y = -b.y;
        q.z = cursor.z = static_cast<float>(sliceCentre(slice, vs.z, sc.z));
    } else if (plane == 1) {
        const double phi = theta;
        const double ny = std::cos(phi) * n.y + std::sin(phi) * n.z;
        const double nz = std::cos(phi) * n.z - std::sin(phi) * n.y;
        n.y = static_cast<float>(ny);
        n.z = static_cast<float>(nz);
        const double centre = sliceCentre(slice, vs.x, sc.x);
        q.x = cursor.x = static_cast<float>(mirrored ? centre : -centre);
        cursor.y = b.x;
        cursor.z = b.y;
    } else {
        const double phi = mirrored ? theta : -theta;
        const double nx = std::cos(phi) * n.x - std::sin(phi) * n.z;
        const double nz = std::cos(phi) * n.z + std::sin(phi) * n.x;
        n.x = static_cast<float>(nx);
        n.z = static_cast<float>(nz);
        cursor.x = mirrored ? b.x : -b.x;
        q.y = cursor.y = static_cast<float>(-sliceCentre(slice, vs.y, sc.y));
        cursor.z = b.y;
    }
    return true;
}

int planeFollowSlice(int plane, int voxelOrder, const vmath::Vector3f& q, const vmath::Vector4f& sc,
                     const vmath::Vector3f& vs, int sliceCount)
{
    if (plane == 0)
        return sliceAt(q.z + sc.z, vs.z, sliceCount);
    // Undoes the x written by movedPlanePoint: with sc = 1 and vs = 0.1, slice 3 in order 0 stores
    // x = 0.5, and 1 - 0.5 leads back to slice 3.
    if (plane == 1)
        return sliceAt(voxelOrder == 1 ? q.x + sc.x : sc.x - q.x, vs.x, sliceCount);
    return sliceAt(sc.y - q.y, vs.y, sliceCount);
}

} // namespace tovikSliceGeometry
