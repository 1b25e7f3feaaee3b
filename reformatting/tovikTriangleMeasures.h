#ifndef TOVIKTRIANGLEMEASURES_H
#define TOVIKTRIANGLEMEASURES_H

// Area of the triangle of three float positions: half the length of
// (q2 - q1) x (q3 - q1), computed in double precision, returned as float.
// The mesh editing and the decimation share this one measure.
float triangleAreaOfPositions(const float q1[3], const float q2[3], const float q3[3]);

#endif
