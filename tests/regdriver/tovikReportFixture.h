#ifndef TOVIKREPORTFIXTURE_H
#define TOVIKREPORTFIXTURE_H

// What the tests of the registration's report files share: the synthetic
// head's grid, their folder and the parameters of a short run.

#include "RegistrationParameters.h"

#include <string>

namespace {

const int kDims[3] = {40, 36, 24};
const double kSpacing[3] = {1.5, 1.2, 2.0};

inline std::string outputPath(const std::string& name)
{
    return std::string(TOVIK_TEST_OUTPUT_DIR) + "/regdriver_" + name;
}

inline RegistrationParameters reportParameters()
{
    RegistrationParameters p;
    p.setVerbose(false);
    p.setThreadCount(2);
    p.setReferenceBins(64);
    p.setFloatingBins(64);
    p.setMaxCallsList("30 20");
    return p;
}

} // namespace

#endif
