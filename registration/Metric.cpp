#include "Metric.h"

Metric::Metric() = default;

Metric::~Metric() = default;

void Metric::print(std::ostream&) const { }

void Metric::computeStatistics() { }

const RegistrationImage<double>& Metric::getJointHistogram() const
{
    return m_histogram;
}

void Metric::rescaleToBins(cimg_library::CImg<int>& image, int bins)
{
    if (image.is_empty())
        return;
    const int lowest = image.min();
    const int highest = image.max();
    if (lowest == highest) {
        image.fill(0);
        return;
    }
    if (lowest == 0 && highest == bins - 1)
        return;
    const float fmin = float(lowest);
    const float range = float(highest) - fmin;
    const float top = float(bins - 1);
    cimg_for(image, p, int)* p = int(((float(*p) - fmin) / range) * top);
}
