#ifndef TOVIKRECORDINGOBJECTIVE_H
#define TOVIKRECORDINGOBJECTIVE_H

#include "NEWUOAOptimizer.h"
#include "RegistrationParameters.h"

#include <functional>
#include <vector>

namespace {

// The objective as the driver hands it: records every evaluation, returns
// the negated metric.
struct RecordingObjective {
    NEWUOAOptimizer& optimizer;
    int calls = 0;
    double operator()(int n, const double* x)
    {
        ++calls;
        std::vector<double> v(x, x + n);
        double metric = 10.0;
        for (int i = 0; i < n; ++i)
            metric -= (i + 1) * (x[i] - 1.0) * (x[i] - 1.0);
        optimizer.recordEvaluation(v, metric);
        return -metric;
    }
};

// A search of three parameters from three zeros, 60 evaluations at most,
// starting at radius 0.5, recorded by objective.
inline void searchThreeParameters(NEWUOAOptimizer& optimizer, RecordingObjective& objective)
{
    RegistrationParameters params;
    params.setVerbose(false);
    params.setMaxCallsList("60");
    params.setStartRadii("0.5");
    optimizer.configure(params);
    optimizer.setLevel(0);
    optimizer.optimize(std::ref(objective), {}); // empty start: three zeros
}

} // namespace

#endif
