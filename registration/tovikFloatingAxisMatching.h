#ifndef TOVIKFLOATINGAXISMATCHING_H
#define TOVIKFLOATINGAXISMATCHING_H

// How the voxel axes of the floating volume are permuted and mirrored so that
// matched axis k runs along the same patient direction as reference voxel
// axis k.
//
// Direction cosines are 3 x 3, indexed [voxel axis][patient axis]: row r is
// the unit direction of voxel axis r in patient coordinates.
//
// The matching is made per reference voxel axis: matched axis k is the
// floating voxel axis (as the caller passed it) whose direction is most
// nearly parallel or antiparallel to reference axis k, and it is mirrored
// when antiparallel. Among the six one-to-one assignments the one with the
// largest sum of |cosines| wins (ties keep the earlier of xyz, xzy, yxz, yzx,
// zxy, zyx), so the result is always a permutation, also for oblique volumes.
//
// Index frames: a "caller index" is a floating voxel index in the axis order
// the caller gave; a "matched index" is one of the permuted and mirrored
// image. Millimetres in either frame are index times that frame's spacing
// (no origin).
class tovikFloatingAxisMatching {
public:
    // The identity matching ("xyz", no mirror).
    tovikFloatingAxisMatching();

    // Throws std::invalid_argument when a direction row is not finite or has
    // no length.
    static tovikFloatingAxisMatching compute(const double reference[3][3], const double floating[3][3]);

    // Matched axis k is caller axis axis(k) (0, 1, 2), mirrored when flipped(k).
    int axis(int k) const { return m_axis[k]; }
    bool flipped(int k) const { return m_flip[k]; }

    // Values per caller axis (spacing, voxel counts) reordered per matched axis.
    void permute(const double caller[3], double matched[3]) const;
    // Direction cosines of the matched image (rows permuted, mirrored rows negated).
    void matchedDirections(const double floating[3][3], double matched[3][3]) const;
    // A caller index to the matched index; callerDimensions are the voxel
    // counts in the caller's order.
    void matchedIndex(const double callerIndex[3], const double callerDimensions[3], double matchedIndex[3]) const;
    // Millimetres along the caller's axes to millimetres along the matched
    // axes (mirroring about the extent (dimension - 1) x spacing).
    void matchedMillimetres(const double callerMm[3], const double callerDimensions[3], const double callerSpacing[3],
                            double matchedMm[3]) const;
    // The 4 x 4 (row order) taking a caller index to a matched index: R Q,
    // with Q the permutation and R the mirror about matchedDimensions - 1.
    void indexMatrix(const double matchedDimensions[3], double out[16]) const;

private:
    int m_axis[3];
    bool m_flip[3];
};

#endif
