#ifndef CREATEMETRIC_H
#define CREATEMETRIC_H

#include <string>

class Metric;

// A new metric by exact name: "MI", "NMI", "ECC", "NCC"; any other name
// gives mutual information. The caller owns it.
Metric* createMetric(const std::string& name);

#endif
