#include "Metric.h"
#include "RegistrationAbortException.h"
#include "RegistrationDriver.h"
#include "RegistrationListener.h"
#include "RegistrationParameters.h"
#include "RegistrationVolume.h"
#include "Transform.h"
#include "syntheticHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A volume of zeros whose voxels are set by `value` (x, y, z); the working
// copy is freed with the record.
struct Volume {
    RegistrationVolume record;
    std::unique_ptr<std::uint16_t[]> samples;
    template <typename Value> Volume(int w, int h, int d, double sx, double sy, double sz, Value value)
    {
        const int dims[3] = {w, h, d};
        const double spacing[3] = {sx, sy, sz};
        for (int k = 0; k < 3; ++k) {
            record.dimensions[k] = std::uint16_t(dims[k]);
            record.spacing[k] = spacing[k];
        }
        samples.reset(new std::uint16_t[size_t(w) * h * d]);
        size_t i = 0;
        for (int z = 0; z < d; ++z)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    samples[i++] = std::uint16_t(value(x, y, z));
        record.samples = samples.get();
    }
};

bool inBox(int x, int y, int z, const int lo[3], const int hi[3])
{
    return x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1] && z >= lo[2] && z <= hi[2];
}

RegistrationParameters quiet(bool centroidAlignment)
{
    RegistrationParameters p;
    p.setVerbose(false);
    p.setThreadCount(2);
    p.setCentroidAlignment(centroidAlignment);
    p.setStatisticsAfterRun(false);
    return p;
}

// The centroid set-up: the reference's voxels at or above 0.2 x 1000 = 200
// (a box and one voxel of exactly 200; a slab of 199 stays out), and the
// floating volume's at or above 0.2 x 8 = 1.6, rounded to 2 (a box of 8 and
// a bar of 2; a plate of 1, which a truncated threshold would take, stays
// out). Centres and centroids are worked out here voxel by voxel.
TEST(RegistrationDriverSetUp, CentredSetUpAndCentroidAlignment)
{
    const int refLo[3] = {4, 5, 2}, refHi[3] = {9, 10, 5};
    Volume reference(30, 24, 10, 1.5, 1.2, 2.0, [&](int x, int y, int z) {
        if (inBox(x, y, z, refLo, refHi))
            return 1000;
        if (x == 25 && y == 20 && z == 8)
            return 200;
        return z == 0 ? 199 : 0;
    });
    const int fltLo[3] = {12, 3, 6}, fltHi[3] = {17, 8, 9};
    Volume floating(26, 20, 12, 1.1, 1.3, 1.7, [&](int x, int y, int z) {
        if (inBox(x, y, z, fltLo, fltHi))
            return 8;
        if (y == 15 && z == 2)
            return 2;
        return z == 11 ? 1 : 0;
    });
    auto centroidOf = [](const Volume& v, int threshold) {
        const RegistrationVolume& r = v.record;
        double sum[3] = {0, 0, 0}, n = 0;
        size_t i = 0;
        for (int z = 0; z < r.dimensions[2]; ++z)
            for (int y = 0; y < r.dimensions[1]; ++y)
                for (int x = 0; x < r.dimensions[0]; ++x)
                    if (v.samples[i++] >= threshold) {
                        sum[0] += x;
                        sum[1] += y;
                        sum[2] += z;
                        n += 1;
                    }
        return std::vector<double>{sum[0] / n * r.spacing[0], sum[1] / n * r.spacing[1], sum[2] / n * r.spacing[2]};
    };
    const std::vector<double> refCentroid = centroidOf(reference, 200), fltCentroid = centroidOf(floating, 2);
    // The boxes dominate; the lone voxel and the bar pull their centroids.
    EXPECT_GT(refCentroid[0], 6.5 * 1.5);
    EXPECT_GT(fltCentroid[1], 5.5 * 1.3);

    for (bool align : {false, true}) {
        SCOPED_TRACE(align ? "centroid alignment" : "no centroid alignment");
        RegistrationDriver driver(quiet(align));
        driver.setImagesCentered(reference.record, floating.record);
        Transform* t = driver.getCurrentTransform();
        std::vector<double> parameters = t->getParameterVector();
        // The translation alone (no turn yet) carries the floating centroid
        // onto the reference's.
        t->setParameters(parameters);
        double q[3];
        t->transformPoint(fltCentroid[0], fltCentroid[1], fltCentroid[2], q[0], q[1], q[2]);
        for (int k = 0; k < 3; ++k) {
            if (align) {
                EXPECT_NEAR(driver.getReferenceCentroid()[k], refCentroid[size_t(k)], 1e-9);
                EXPECT_NEAR(driver.getFloatingCentroid()[k], fltCentroid[size_t(k)], 1e-9);
                EXPECT_NEAR(q[k], refCentroid[size_t(k)], 1e-9) << k;
            } else {
                EXPECT_EQ(driver.getReferenceCentroid()[k], 0.0);
                EXPECT_NEAR(q[k], fltCentroid[size_t(k)], 1e-9) << k;
            }
        }
        // The turn about z (index 2 of both kinds' parameters) keeps the
        // rotation centre, the reference image centre, where it is.
        std::fill(parameters.begin(), parameters.end(), 0.0);
        parameters[2] = 37.0;
        t->setParameters(parameters);
        const double centre[3] = {29 / 2.0 * 1.5, 23 / 2.0 * 1.2, 9 / 2.0 * 2.0};
        t->transformPoint(centre[0], centre[1], centre[2], q[0], q[1], q[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q[k], centre[k], 1e-9) << k;
        // The set-up went on to the metric's bins and level 0.
        EXPECT_LT(driver.getReferenceImage().max(), 256);
        EXPECT_EQ(driver.getReferenceLevelImage().width(), 15);
    }
}

// Records every progress report; cancels at report cancelAt (from 1).
class Reports : public RegistrationListener {
public:
    std::vector<int> progresses;
    int cancelAt = -1;
    void update() override
    {
        progresses.push_back(progress);
        if (int(progresses.size()) == cancelAt)
            throw RegistrationAbortException();
    }
};

std::string traceFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(TOVIK_TEST_OUTPUT_DIR) / ("regdriver_trace_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::vector<std::pair<double, double>> readTrace(const std::string& path)
{
    std::vector<std::pair<double, double>> rows;
    std::ifstream in(path);
    double offset, value;
    while (in >> offset >> value)
        rows.emplace_back(offset, value);
    return rows;
}

// The trace of the last level's metric along each parameter, for a head
// registered onto itself: 101 offsets from -30 to +30, the metric at each
// one that of the parameters moved by it, its peak at the true position;
// progress k 100 / 101 at each step, 100 at the end; a cancel stops it.
TEST(RegistrationDriverSetUp, MetricTraceAlongEveryParameter)
{
    const int dims[3] = {34, 30, 16};
    const double spacing[3] = {1.5, 1.2, 2.0};
    RegistrationVolume head = synthetichead::makeVolume(dims, spacing, [](const double p[3], double q[3]) {
        for (int k = 0; k < 3; ++k)
            q[k] = p[k];
    });
    std::unique_ptr<std::uint16_t[]> samples(head.samples);
    RegistrationParameters p = quiet(false);
    p.setReferenceBins(32);
    p.setFloatingBins(32);
    p.setSamplingFactor(1.0);
    const double centre[3] = {16, 14, 7};
    const std::string folder = traceFolder("whole");
    RegistrationDriver driver(p);
    driver.setImages(head, centre, head);
    Reports reports;
    driver.setListener(&reports);
    const std::vector<double> values(6, 0.0);
    ASSERT_EQ(driver.writeMetricTrace(values, folder), RegistrationDriver::RunResult::Completed);
    EXPECT_TRUE(driver.getWarnings().empty());

    for (int param = 0; param < 6; ++param) {
        SCOPED_TRACE("parameter " + std::to_string(param));
        const auto rows = readTrace(folder + "/metric_trace_param" + std::to_string(param) + ".txt");
        ASSERT_EQ(rows.size(), 101u);
        size_t best = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_NEAR(rows[k].first, -30.0 + 0.6 * double(k), 1e-9);
            if (rows[k].second > rows[best].second)
                best = k;
        }
        EXPECT_EQ(best, 50u); // offset 0: the head on itself
        // Two offsets evaluated again through the same metric.
        for (size_t k : {size_t(7), size_t(63)}) {
            std::vector<double> moved = values;
            moved[size_t(param)] += -30.0 + 0.6 * double(k);
            driver.getCurrentTransform()->setParameters(moved);
            const double value = driver.getMetric()->evaluate(
                driver.getReferenceLevelImage(), driver.getFloatingLevelImage(), *driver.getCurrentTransform());
            EXPECT_NEAR(rows[k].second, value, 1e-5 * std::fabs(value) + 1e-9) << k;
        }
    }
    // The last transform on the last (full-resolution) level.
    EXPECT_EQ(driver.getCurrentTransform()->getParameterCount(), 6);
    EXPECT_EQ(driver.getFloatingLevelImage().width(), dims[0]);
    ASSERT_EQ(reports.progresses.size(), 6u * 101u + 1u);
    for (size_t i = 0; i + 1 < reports.progresses.size(); ++i)
        EXPECT_EQ(reports.progresses[i], int(i % 101) * 100 / 101);
    EXPECT_EQ(reports.progresses.back(), 100);

    // A cancel during parameter 1 leaves parameters 2 to 5 unwritten, and
    // a folder that cannot hold the files is a warning, not a failure.
    const std::string cancelled = traceFolder("cancelled");
    RegistrationDriver second(p);
    second.setImages(head, centre, head);
    Reports stopper;
    stopper.cancelAt = 101 + 20;
    second.setListener(&stopper);
    EXPECT_EQ(second.writeMetricTrace(values, cancelled), RegistrationDriver::RunResult::Cancelled);
    EXPECT_EQ(readTrace(cancelled + "/metric_trace_param0.txt").size(), 101u);
    EXPECT_EQ(readTrace(cancelled + "/metric_trace_param1.txt").size(), 20u);
    EXPECT_FALSE(std::ifstream(cancelled + "/metric_trace_param2.txt").good());
    RegistrationDriver third(p);
    third.setImages(head, centre, head);
    EXPECT_EQ(third.writeMetricTrace({0.0, 0.0}, folder + "/no such folder"), RegistrationDriver::RunResult::Completed);
    EXPECT_EQ(third.getWarnings().size(), 2u);
}

// The joint histogram as integers: with trilinear sampling every cell is a
// count, so the integers add up to the floating voxels that fall inside
// the reference, and their layout is the histogram's.
TEST(RegistrationDriverSetUp, JointHistogramAsIntegers)
{
    const int dims[3] = {28, 22, 12};
    const double spacing[3] = {1.3, 1.1, 2.2};
    RegistrationVolume head = synthetichead::makeVolume(dims, spacing, [](const double p[3], double q[3]) {
        q[0] = p[0] + 2.0;
        q[1] = p[1] - 1.5;
        q[2] = p[2];
    });
    std::unique_ptr<std::uint16_t[]> samples(head.samples);
    RegistrationParameters p = quiet(false);
    p.setInterpolationName("TRI");
    p.setReferenceBins(40);
    p.setFloatingBins(24);
    const double centre[3] = {14, 11, 6};
    RegistrationDriver driver(p);
    int width = -1, height = -1;
    EXPECT_TRUE(driver.getJointHistogramAsInts(width, height).size() == size_t(width) * size_t(height));
    driver.setImages(head, centre, head);
    Transform* t = driver.getCurrentTransform();
    t->setParameters({3.0, -2.0, 4.0, 1.0});
    driver.getMetric()->evaluate(driver.getReferenceLevelImage(), driver.getFloatingLevelImage(), *t);
    const std::vector<int> cells = driver.getJointHistogramAsInts(width, height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 40);
    ASSERT_EQ(cells.size(), size_t(24 * 40));
    const long inside = driver.countOverlap();
    EXPECT_GT(inside, 500);
    EXPECT_EQ(std::accumulate(cells.begin(), cells.end(), 0L), inside);
    const auto& h = driver.getMetric()->getJointHistogram();
    for (int r = 0; r < height; ++r)
        for (int f = 0; f < width; ++f)
            EXPECT_EQ(cells[size_t(f + width * r)], int(h(f, r)));
}

} // namespace
