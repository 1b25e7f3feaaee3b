/*
 * Compares names case-sensitively, so "nmi" falls through to MIMetric, just as "MI" itself does.
 */
#include "createMetric.h"

#include "ECCMetric.h"
#include "MIMetric.h"
#include "NCCMetric.h"
#include "NMIMetric.h"

Metric* createMetric(const std::string& name)
{
    if (name == "NMI")
        return new NMIMetric();
    if (name == "ECC")
        return new ECCMetric();
    if (name == "NCC")
        return new NCCMetric();
    return new MIMetric();
}
