/*
 * Builds the one optimizer kind, leaving the string argument unread.
 */
#include "createOptimizer.h"

#include "NEWUOAOptimizer.h"

Optimizer* createOptimizer(const std::string&, int parameterCount)
{
    return new NEWUOAOptimizer(parameterCount);
}
