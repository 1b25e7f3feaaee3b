#ifndef REGISTRATIONLISTENER_H
#define REGISTRATIONLISTENER_H

#include <cstdint>

// Receives the progress of a registration on the registration's thread.
// After every metric evaluation the driver writes the three fields and calls
// update; at the end of a completed run it reports 100 once more. update may
// throw RegistrationAbortException to cancel the run.
//
// Matrices: 16 doubles in row order (element 4r + c); forwardMatrix takes a
// floating voxel index (x, y, z, 1), in the axis order the floating volume
// was handed in, to a reference voxel index; inverseMatrix the opposite.
// During the search they describe the parameters just evaluated.
class RegistrationListener {
public:
    virtual void update() = 0;
    virtual ~RegistrationListener();

    std::int32_t progress = 0; // percent of the registration's evaluation budget
    double forwardMatrix[16] = {};
    double inverseMatrix[16] = {};
};

#endif
