#ifndef CREATEOPTIMIZER_H
#define CREATEOPTIMIZER_H

#include <string>

class Optimizer;

// A new NEWUOAOptimizer over `parameterCount` variables, whatever the name.
// The caller owns it.
Optimizer* createOptimizer(const std::string& name, int parameterCount);

#endif
