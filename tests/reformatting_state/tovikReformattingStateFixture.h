#ifndef TOVIKREFORMATTINGSTATEFIXTURE_H
#define TOVIKREFORMATTINGSTATEFIXTURE_H

// What the state-file tests share: the limits of a small volume, a fresh
// folder, a file's bytes and a temporal state with awkward numbers.

#include "tovikFileFaults.h"
#include "tovikReformattingState.h"

#include <filesystem>
#include <string>

namespace {

const tovikReformattingStateLimits kLimits{128, 40, 40};

inline std::string outputDir(const std::string& name)
{
    return tovikFileFaults::freshFolder("reformatting_state/" + name);
}

inline std::string slurp(const std::string& path)
{
    return tovikFileFaults::readWhole(path);
}

inline tovikReformattingState temporalState()
{
    tovikReformattingState s;
    s.noiseThreshold = 20;
    s.crCutPosition = 40;
    s.duraThickness = 3;
    s.crMode = 2;
    s.skipMeasuring = false;
    s.pickedPoints = {{{0.5f, -1.0f / 3.0f, 1e-05f}, {-0.25f, 0.75f, 1.0f}}};
    s.crDepth = 7;
    return s;
}

} // namespace

#endif
