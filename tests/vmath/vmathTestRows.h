#ifndef VMATHTESTROWS_H
#define VMATHTESTROWS_H

// Matrices written row by row in test fixtures, as they read on paper; the
// templates store them column by column.

#include "vmath.h"

template <typename T> vmath::Matrix4<T> matrixFromRows(const T (&rows)[16])
{
    vmath::Matrix4<T> m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.data[c * 4 + r] = rows[r * 4 + c];
    return m;
}

template <typename T> vmath::Matrix3<T> matrixFromRows(const T (&rows)[9])
{
    vmath::Matrix3<T> m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.data[c * 3 + r] = rows[r * 3 + c];
    return m;
}

#endif
