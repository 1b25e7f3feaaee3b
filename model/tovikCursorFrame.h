#ifndef TOVIKCURSORFRAME_H
#define TOVIKCURSORFRAME_H

// The frame of the shared 3D cursor and its one conversion to the voxels
// and millimetres of a volume, and back.
//
// For axis i with d_i voxels of s_i mm, extent e_i = d_i s_i, largest
// extent E and scale factor f_i = e_i / E: the cursor's coordinate c_i runs
// from -f_i (the volume's face before its first voxel) to +f_i (the face
// after its last), one unit being E / 2 millimetres on every axis, so that
// only the longest axis spans -1 .. 1. The 3D texture coordinate of the
// point is (c_i / f_i + 1) / 2. The slice views, the 3D views and the
// reformatting meshes share this frame.
//
// Voxel coordinates count voxel centres: voxel k's centre lies at k, its
// faces at k - 0.5 and k + 0.5. Millimetres count from the volume's corner
// at the lowest indices: voxel k's centre lies at (k + 0.5) s_i.
//
// A volume without extent (every e_i 0 or not finite) gets f = (1, 1, 1)
// and no voxel size: every point converts to voxel 0 and to 0 mm.
//
// A volume holds its own frame (tovikAcquisition::cursorFrame), made as its
// geometry is set; its users take that one.

#include "vmathVector.h"

#include <array>

class tovikCursorFrame {
public:
    // The frame of a volume without voxels (and so without extent).
    tovikCursorFrame() = default;
    tovikCursorFrame(const int dimensions[3], const double spacing[3]);

    // Per axis, from a scale factor f and a half voxel h = s / E (both in
    // cursor units): the voxel coordinate of the cursor coordinate c, and
    // back. The slice views use these on their own copies of f and h. An
    // axis without voxel size (h 0 or below, or not a number) puts every
    // point on voxel 0.
    static double voxelOnAxis(double c, double f, double h);
    static double coordinateOnAxis(double voxel, double f, double h);

    // The same frame per axis in single precision, for the reformatting
    // meshes' vertex loops, from the axis's scale factor f, its d voxels
    // and its spacing s (mm): the distance of the cursor coordinate c from
    // the volume's corner in voxel widths, (c / f + 1) d / 2 (voxel k spans
    // k .. k + 1 of it), and in millimetres, (c / f + 1) d s / 2; and back,
    // the cursor coordinate of the point v voxel widths from the corner,
    // (2 v / d - 1) f, and of the point p mm from it, (2 p / (s d) - 1) f.
    static float voxelsFromCorner(float c, float f, float d) { return (c / f + 1.0f) * 0.5f * d; }
    static float coordinateOfVoxels(float v, float f, float d) { return (2.0f * v / d - 1.0f) * f; }
    static float millimetresOnAxis(float c, float f, float d, float s) { return (c / f + 1.0f) * 0.5f * d * s; }
    static float coordinateOfMillimetres(float p, float f, float d, float s) { return (p / (s * d) * 2.0f - 1.0f) * f; }

    int dimension(int axis) const { return m_dims[axis]; }
    // Millimetres per voxel.
    double spacing(int axis) const { return m_spacing[axis]; }
    double scaleFactor(int axis) const { return m_scale[axis]; }
    // E in millimetres; 0 for a volume without extent.
    double largestExtent() const { return m_largest; }
    // The scale factors and the half voxels (s_i / E, half a voxel in cursor
    // units) as the GL views hold them (w 1).
    vmath::Vector4f scaleFactors() const;
    vmath::Vector3f halfVoxels() const;

    std::array<double, 3> toVoxel(const float cursor[3]) const;
    // The voxel holding the point, each index kept within the volume.
    std::array<int, 3> voxelAt(const float cursor[3]) const;
    std::array<double, 3> toMillimetres(const float cursor[3]) const;
    // The physical distance (mm) of two points of the frame.
    double distance(const vmath::Vector3f& a, const vmath::Vector3f& b) const;

private:
    int m_dims[3] = {0, 0, 0};
    double m_spacing[3] = {0, 0, 0};
    double m_scale[3] = {1, 1, 1};
    double m_half[3] = {0, 0, 0};
    double m_largest = 0.0;
};

#endif
