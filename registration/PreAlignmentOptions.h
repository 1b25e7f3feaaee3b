#ifndef PREALIGNMENTOPTIONS_H
#define PREALIGNMENTOPTIONS_H

// How the registration's initial floating-to-reference translation is
// chosen; copied by value.
//
// useLandmarks zero: the floating volume's centroid of non-zero voxels is
// moved onto the reference's. Non-zero: the floating landmark is moved onto
// the reference landmark. Landmarks are millimetres along the volume's own
// voxel axes x, y, z as the volume was handed to the engine (voxel index
// times spacing, no origin); the caller copies them from the points the
// user picked.
struct PreAlignmentOptions {
    unsigned char useLandmarks = 0;
    double landmarkReference[3] = {0.0, 0.0, 0.0};
    double landmarkFloating[3] = {0.0, 0.0, 0.0};
};

#endif
