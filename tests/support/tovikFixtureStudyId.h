#ifndef TOVIKFIXTURESTUDYID_H
#define TOVIKFIXTURESTUDYID_H

// A study id for a volume a test draws without opening it through the study
// model, which gives the program's studies theirs: a new one at each call,
// so that two fixtures never share their textures. They count from 16000,
// clear of the model's ids in a test program (which start at 0), and stay
// below the ids the texture manager ignores.

#include "tovikStudyId.h"

inline tovikStudyId tovikFixtureStudyId()
{
    static tovikStudyId next = 16000;
    return next++;
}

#endif
