#include "ECCMetric.h"
#include "MIMetric.h"
#include "NCCMetric.h"
#include "NMIMetric.h"
#include "RegistrationParameters.h"
#include "RigidTransform.h"
#include "TranslationTransform.h"
#include "createMetric.h"
#include "tovikSlabRule.h"
#include "tovikWorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <vector>

using cimg_library::CImg;

namespace {

RegistrationParameters withThreads(int threads, const char* interpolation = "PVI")
{
    RegistrationParameters p;
    p.setThreadCount(threads);
    p.setInterpolationName(interpolation);
    p.setSamplingFactor(1.0);
    return p;
}

// A reference of bin 0 with bins 1..8 at the eight voxels around
// (x0, y0, z0), and a one-voxel floating image of bin 3 moved there.
struct CornerFixture {
    RegistrationImage<int> reference{32, 32, 10, 1.0, 1.0, 1.0};
    RegistrationImage<int> floating{1, 1, 1, 1.0, 1.0, 1.0};
    CornerFixture(int x0, int y0, int z0)
    {
        int bin = 1;
        for (int dz = 0; dz < 2; ++dz)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    reference(x0 + dx, y0 + dy, z0 + dz) = bin++;
        floating(0, 0, 0) = 3;
    }
    // Bin of voxel (x0 + dx, y0 + dy, z0 + dz).
    static int bin(int dx, int dy, int dz) { return 1 + dx + 2 * dy + 4 * dz; }
};

CImg<double> histogramAt(const char* interpolation, const RegistrationImage<int>& reference,
                         const RegistrationImage<int>& floating, double tx, double ty, double tz)
{
    MIMetric metric;
    metric.configure(withThreads(1, interpolation));
    TranslationTransform t;
    t.setParameters({tx, ty, tz});
    metric.evaluate(reference, floating, t);
    return metric.getJointHistogram();
}

TEST(Metric, FactoryNamesAreExact)
{
    const struct {
        const char* name;
        const std::type_info& kind;
    } cases[]
        = {{"MI", typeid(MIMetric)}, {"NMI", typeid(NMIMetric)}, {"ECC", typeid(ECCMetric)}, {"NCC", typeid(NCCMetric)},
           {"mi", typeid(MIMetric)}, {"", typeid(MIMetric)},     {"NMI ", typeid(MIMetric)}};
    for (const auto& c : cases) {
        std::unique_ptr<Metric> m(createMetric(c.name));
        EXPECT_EQ(typeid(*m), c.kind) << "\"" << c.name << "\"";
    }
    const struct {
        const char* name;
        int mode;
    } modes[] = {{"PVI", 0}, {"HPV", 1}, {"TRI", 2}, {"tri", 0}, {"", 0}};
    for (const auto& m : modes) {
        MIMetric metric;
        metric.configure(withThreads(1, m.name));
        EXPECT_EQ(metric.getInterpolation(), m.mode) << m.name;
    }
    MIMetric clamped;
    clamped.configure(withThreads(0));
    EXPECT_EQ(clamped.getThreadCount(), 1);
}

TEST(Metric, PartialVolumeWeights)
{
    CornerFixture f(10, 20, 5);
    const CImg<double> h = histogramAt("PVI", f.reference, f.floating, 10.25, 20.5, 5.0);
    EXPECT_DOUBLE_EQ(h(3, CornerFixture::bin(0, 0, 0)), 0.375);
    EXPECT_DOUBLE_EQ(h(3, CornerFixture::bin(0, 1, 0)), 0.375);
    EXPECT_DOUBLE_EQ(h(3, CornerFixture::bin(1, 0, 0)), 0.125);
    EXPECT_DOUBLE_EQ(h(3, CornerFixture::bin(1, 1, 0)), 0.125);
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            EXPECT_EQ(h(3, CornerFixture::bin(dx, dy, 1)), 0.0);
    EXPECT_DOUBLE_EQ(h.sum(), 1.0);

    // x beyond Wr - 2 is rejected; z up to Dr - 1 is accepted and then only
    // the last plane is filled.
    EXPECT_EQ(histogramAt("PVI", f.reference, f.floating, 32 - 1.5, 20, 5).sum(), 0.0);
    CornerFixture last(10, 20, 8);
    const CImg<double> top = histogramAt("PVI", last.reference, last.floating, 10.5, 20.5, 9.0);
    EXPECT_DOUBLE_EQ(top.sum(), 1.0);
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            EXPECT_DOUBLE_EQ(top(3, CornerFixture::bin(dx, dy, 1)), 0.25);
}

// Partial-volume sums taken one sample at a time, in voxel and corner order,
// straight into memory: the filling must give every cell exactly these sums,
// whatever it keeps in registers and whatever voxels it skips by rows.
static CImg<double> partialVolumeOneByOne(const RegistrationImage<int>& ref, const RegistrationImage<int>& flt,
                                          const Transform& t, int bins)
{
    CImg<double> h(static_cast<unsigned>(bins), static_cast<unsigned>(bins), 1, 1, 0.0);
    const int Wr = ref.width(), Hr = ref.height(), Dr = ref.depth();
    const double* rs = ref.spacing;
    double o[3], e[3];
    t.transformPoint(0, 0, 0, o[0], o[1], o[2]);
    t.transformPoint(flt.spacing[0], 0, 0, e[0], e[1], e[2]);
    const double step[3] = {(e[0] - o[0]) / rs[0], (e[1] - o[1]) / rs[1], (e[2] - o[2]) / rs[2]};
    for (int z = 0; z < flt.depth(); ++z)
        for (int y = 0; y < flt.height(); ++y) {
            double q[3];
            t.transformPoint(0, y * flt.spacing[1], z * flt.spacing[2], q[0], q[1], q[2]);
            const double start[3] = {q[0] / rs[0], q[1] / rs[1], q[2] / rs[2]};
            for (int x = 0; x < flt.width(); ++x) {
                const int f = flt(x, y, z);
                const double rx = start[0] + x * step[0], ry = start[1] + x * step[1], rz = start[2] + x * step[2];
                if (f < 0 || f >= bins
                    || !(rx >= 0 && rx <= Wr - 2 && ry >= 0 && ry <= Hr - 2 && rz >= 0 && rz <= Dr - 1))
                    continue;
                const int x0 = int(rx), y0 = int(ry), z0 = int(rz);
                const double wx[2] = {1 - (rx - x0), rx - x0}, wy[2] = {1 - (ry - y0), ry - y0},
                             wz[2] = {1 - (rz - z0), rz - z0};
                for (int dz = 0; dz < 2 && z0 + dz < Dr; ++dz)
                    for (int dx = 0; dx < 2; ++dx)
                        for (int dy = 0; dy < 2; ++dy) {
                            const int r = ref(x0 + dx, y0 + dy, z0 + dz);
                            if (r >= 0 && r < bins)
                                h(f, r) += wx[dx] * wy[dy] * wz[dz];
                        }
            }
        }
    return h;
}

TEST(Metric, PartialVolumeSumsAreThoseOfOneSampleAtATime)
{
    // Reference: a uniform background, a uniform block, a textured block,
    // over 6 slices so that samples reach the last slice. Floating: uniform
    // halves with a textured corner and values outside the bins, turned and
    // moved so rows enter and leave the reference. The reference is read as
    // it is when it holds values outside the bins (-1 and the bin count), and
    // from a copy in one byte a voxel (16 bins) or two (1000 bins) when not.
    struct Case {
        int bins;
        bool outside;
    };
    for (const Case c : {Case{16, true}, Case{16, false}, Case{1000, false}}) {
        SCOPED_TRACE(std::to_string(c.bins) + (c.outside ? " bins, values outside" : " bins"));
        const int textureBins = c.outside ? c.bins + 2 : c.bins;
        RegistrationImage<int> reference(24, 20, 6, 1.0, 1.0, 1.5), floating(22, 18, 9, 1.1, 1.1, 0.9);
        cimg_forXYZ(reference, x, y, z)
        {
            reference(x, y, z) = 0;
            if (x >= 6 && x < 14 && y >= 4 && y < 12)
                reference(x, y, z) = 5;
            if (x >= 14 && y >= 8)
                reference(x, y, z) = (x * 7 + y * 3 + z * 5) * (c.bins / 16) % textureBins - (c.outside ? 1 : 0);
        }
        cimg_forXYZ(floating, x, y, z) floating(x, y, z) = x < 11 ? 2 : (y < 9 ? 9 : (x * 5 + y * 11 + z) % 17);
        RigidTransform t;
        t.setCenter(12, 10, 4);
        for (const std::vector<double>& parameters :
             {std::vector<double>{0.3, -0.2, 0.0, 0.1, 0.0, 0.0}, std::vector<double>{2.7, -1.9, 8.0, 0.6, -5.0, 3.5},
              std::vector<double>{-4.1, 3.3, -21.0, 1.7, 12.0, -9.0}}) {
            t.setParameters(parameters);
            const CImg<double> expected = partialVolumeOneByOne(reference, floating, t, c.bins);
            ASSERT_GT(expected.sum(), 100.0);
            RegistrationParameters p = withThreads(1);
            p.setReferenceBins(c.bins);
            p.setFloatingBins(c.bins);
            MIMetric metric;
            metric.configure(p);
            CImg<double> h(unsigned(c.bins), unsigned(c.bins), 1, 1, 0.0);
            double gradientSum = 0.0;
            metric.accumulateHistogram(reference, floating, t, 0, floating.depth() - 1, h, gradientSum);
            // A sample whose corners share a bin may add its weights as one
            // sum: rounding apart, every cell holds what one sample at a
            // time gives (a lost, extra or misplaced corner is off by far
            // more).
            int differing = 0;
            cimg_forXY(h, f, r) differing
                += std::fabs(h(f, r) - expected(f, r)) > 1e-12 * std::max(1.0, expected(f, r)) ? 1 : 0;
            EXPECT_EQ(differing, 0) << "parameters " << parameters[0];
        }
    }
}

TEST(Metric, HannWindowAcrossSlices)
{
    // Slices of the reference carry their own bin: bin = slice + 1.
    RegistrationImage<int> reference(16, 16, 10, 1.0, 1.0, 1.0);
    cimg_forXYZ(reference, x, y, z) reference(x, y, z) = z + 1;
    RegistrationImage<int> floating(1, 1, 1, 1.0, 1.0, 1.0);
    floating(0, 0, 0) = 2;
    const CImg<double> h = histogramAt("HPV", reference, floating, 4.5, 6.0, 5.0);
    EXPECT_DOUBLE_EQ(h(2, 4 + 1), 0.25);
    EXPECT_DOUBLE_EQ(h(2, 5 + 1), 0.5);
    EXPECT_DOUBLE_EQ(h(2, 6 + 1), 0.25);
    EXPECT_EQ(h(2, 7 + 1), 0.0);
    EXPECT_NEAR(h.sum(), 1.0, 1e-12);
}

TEST(Metric, TrilinearIntensityBin)
{
    RegistrationImage<int> reference(8, 8, 4, 1.0, 1.0, 1.0);
    cimg_forXYZ(reference, x, y, z) reference(x, y, z) = 10 * x;
    RegistrationImage<int> floating(1, 1, 1, 1.0, 1.0, 1.0);
    floating(0, 0, 0) = 1;
    const CImg<double> h = histogramAt("TRI", reference, floating, 2.75, 1, 1);
    EXPECT_EQ(h(1, 27), 1.0); // 27.5 truncated
    EXPECT_EQ(h.sum(), 1.0);
    EXPECT_EQ(histogramAt("TRI", reference, floating, 7.01, 1, 1).sum(), 0.0);
    EXPECT_EQ(histogramAt("TRI", reference, floating, 7.0, 1, 1)(1, 70), 1.0);
}

// Two 4 x 4 x 2 bin images and the hand-computed values.
TEST(Metric, ValuesOnHandComputedHistograms)
{
    RegistrationImage<int> stripesX(4, 4, 2, 1.0, 1.0, 1.0), stripesY(4, 4, 2, 1.0, 1.0, 1.0);
    RegistrationImage<int> quarters(4, 4, 2, 1.0, 1.0, 1.0);
    cimg_forXYZ(stripesX, x, y, z)
    {
        stripesX(x, y, z) = x % 2;
        stripesY(x, y, z) = y % 2;
        quarters(x, y, z) = (x % 2) + 2 * (y % 2);
    }
    RigidTransform identity;
    identity.setParameters(std::vector<double>(6, 0.0));
    RegistrationParameters p = withThreads(1, "TRI");
    p.setReferenceBins(4);
    p.setFloatingBins(4);
    auto value = [&](const char* name, const RegistrationImage<int>& r, const RegistrationImage<int>& f) {
        std::unique_ptr<Metric> m(createMetric(name));
        m->configure(p);
        return m->evaluate(r, f, identity);
    };
    // Identical two-bin images: MI = H = 1 bit, NMI = 2, ECC = 1, NCC = 1.
    EXPECT_DOUBLE_EQ(value("MI", stripesX, stripesX), 1.0);
    EXPECT_DOUBLE_EQ(value("NMI", stripesX, stripesX), 2.0);
    EXPECT_DOUBLE_EQ(value("ECC", stripesX, stripesX), 1.0);
    EXPECT_DOUBLE_EQ(value("NCC", stripesX, stripesX), 1.0);
    // Four equally frequent bins: 2 bits.
    EXPECT_DOUBLE_EQ(value("MI", quarters, quarters), 2.0);
    // Independent images: no information, NMI 1, ECC 0; NCC = 8 / 16 (the
    // products are 1 on a quarter of the voxels, the squares on a half).
    EXPECT_DOUBLE_EQ(value("MI", stripesX, stripesY), 0.0);
    EXPECT_DOUBLE_EQ(value("NMI", stripesX, stripesY), 1.0);
    EXPECT_DOUBLE_EQ(value("ECC", stripesX, stripesY), 0.0);
    EXPECT_DOUBLE_EQ(value("NCC", stripesX, stripesY), 0.5);
    // One image holding one bin only: both quarters of it predict nothing
    // yet one floating bin: MI = 0 while the reference keeps 2 bits.
    RegistrationImage<int> flat(4, 4, 2, 1.0, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(value("MI", quarters, flat), 0.0);
}

TEST(Metric, EmptyHistogramGivesZeroNotNaN)
{
    RegistrationImage<int> reference(6, 6, 3, 1.0, 1.0, 1.0);
    cimg_forXYZ(reference, x, y, z) reference(x, y, z) = (x + y + z) % 4;
    RegistrationImage<int> floating(reference);
    floating.setSpacing(1, 1, 1);
    TranslationTransform away;
    away.setParameters({500, 0, 0}); // every sample outside the reference
    for (const char* name : {"MI", "NMI", "ECC", "NCC"}) {
        for (int threads : {1, 4}) {
            std::unique_ptr<Metric> m(createMetric(name));
            m->configure(withThreads(threads));
            EXPECT_EQ(m->evaluate(reference, floating, away), 0.0) << name << " " << threads;
        }
    }
    // An empty floating image (resampled away) as well.
    RegistrationImage<int> empty;
    RigidTransform identity;
    identity.setParameters(std::vector<double>(6, 0.0));
    for (const char* name : {"MI", "NMI", "ECC", "NCC"}) {
        std::unique_ptr<Metric> m(createMetric(name));
        m->configure(withThreads(3));
        EXPECT_EQ(m->evaluate(reference, empty, identity), 0.0) << name;
    }
}

TEST(Metric, RescaleToBins)
{
    CImg<int> constant(3, 2, 1, 1, 77);
    Metric::rescaleToBins(constant, 256);
    EXPECT_EQ(constant.max(), 0);
    CImg<int> already(256, 1, 1, 1, 0);
    cimg_forX(already, x) already(x) = x;
    CImg<int> copy(already);
    Metric::rescaleToBins(copy, 256);
    EXPECT_EQ(copy, already);
    CImg<int> values(4, 1, 1, 1, 0);
    values(0) = -100;
    values(1) = 0;
    values(2) = 150;
    values(3) = 4000;
    Metric::rescaleToBins(values, 256);
    EXPECT_EQ(values(0), 0);
    EXPECT_EQ(values(1), int(100.0f / 4100.0f * 255.0f));
    EXPECT_EQ(values(2), int(250.0f / 4100.0f * 255.0f));
    EXPECT_EQ(values(3), 255);

    // Handed to threads in bands: the smallest value in the last band, the
    // largest in the first, every value as one thread finds it.
    CImg<int> spread(101, 3, 1, 1, 0);
    cimg_forXY(spread, x, y) spread(x, y) = 37 * ((x * 13 + y * 7) % 101) - 500;
    spread(0) = 9000;
    spread(spread.size() - 1) = -900;
    CImg<int> serial(spread);
    Metric::rescaleToBins(serial, 256);
    tovikWorkerPool pool(4);
    Metric::rescaleToBins(spread, 256, &pool);
    EXPECT_EQ(spread, serial);
    EXPECT_EQ(spread(0), 255);
    EXPECT_EQ(spread(spread.size() - 1), 0);
}

TEST(Metric, ResampleKeepsTheEndVoxelCentres)
{
    RegistrationImage<int> ramp(256, 3, 10, 1.0, 2.0, 3.0);
    cimg_forXYZ(ramp, x, y, z) ramp(x, y, z) = 10 * x + 1000 * z;
    MIMetric::resample(ramp, 0.9);
    ASSERT_EQ(ramp.width(), 230);
    EXPECT_EQ(ramp.height(), 2);
    EXPECT_EQ(ramp.depth(), 9);
    EXPECT_DOUBLE_EQ(ramp.spacing[0], 255.0 / 229.0);
    EXPECT_DOUBLE_EQ(ramp.spacing[1], 2.0 * 2.0 / 1.0);
    EXPECT_DOUBLE_EQ(ramp.spacing[2], 3.0 * 9.0 / 8.0);
    // A linear ramp stays linear: voxel i lies at i * spacing mm.
    for (int x : {0, 1, 100, 229})
        for (int z : {0, 4, 8})
            EXPECT_EQ(ramp(x, 1, z), int(std::lround(10 * x * 255.0 / 229.0 + 1000 * z * 9.0 / 8.0))) << x << "," << z;

    RegistrationImage<int> same(5, 5, 5, 1.5, 1.5, 1.5);
    same(2, 2, 2) = 9;
    const RegistrationImage<int> before(same);
    MIMetric::resample(same, 1.0);
    EXPECT_TRUE(same == static_cast<const CImg<int>&>(before));
    EXPECT_EQ(same.spacing[0], 1.5);

    RegistrationImage<int> oneSlice(10, 10, 1, 1.0, 1.0, 1.0);
    MIMetric::resample(oneSlice, 0.9);
    EXPECT_TRUE(oneSlice.is_empty());

    // Slices handed to threads give the same image and spacing.
    RegistrationImage<int> textured(37, 23, 11, 0.9, 1.3, 2.5);
    cimg_forXYZ(textured, x, y, z) textured(x, y, z) = (x * 31 + y * 17 + z * 101) % 251;
    RegistrationImage<int> threaded(textured);
    MIMetric::resample(textured, 0.9);
    tovikWorkerPool pool(4);
    MIMetric::resample(threaded, 0.9, &pool);
    ASSERT_EQ(threaded.depth(), 9);
    EXPECT_TRUE(threaded == static_cast<const CImg<int>&>(textured));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(threaded.spacing[k], textured.spacing[k]);
}

// A smooth, textured head-like blob on a 1.2 x 1.0 x 2.0 mm grid.
RegistrationImage<int> blob(int W, int H, int D)
{
    RegistrationImage<int> img(W, H, D, 1.2, 1.0, 2.0);
    cimg_forXYZ(img, x, y, z)
    {
        const double u = (x - W / 2.0) / (W / 3.0), v = (y - H / 2.0) / (H / 2.6), w = (z - D / 2.0) / (D / 2.8);
        const double r = u * u + v * v + w * w;
        img(x, y, z) = r < 1.0 ? int(400 + 300 * std::sin(3 * u + 2 * v) * std::cos(4 * w) + 200 * (1 - r))
                               : int(20 * (1 + std::sin(x * 0.7)));
    }
    return img;
}

TEST(Metric, IdenticalVolumesPeakAtTheIdentity)
{
    const struct {
        const char* metric;
        const char* interpolation;
    } cases[] = {{"MI", "PVI"}, {"MI", "HPV"}, {"MI", "TRI"}, {"NMI", "PVI"}, {"ECC", "PVI"}, {"NCC", "PVI"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.metric) + " " + c.interpolation);
        RegistrationParameters p;
        p.setMetricName(c.metric);
        p.setInterpolationName(c.interpolation);
        p.setThreadCount(4);
        p.setSamplingFactor(1.0);
        p.setReferenceBins(64);
        p.setFloatingBins(64);
        std::unique_ptr<Metric> m(createMetric(c.metric));
        m->configure(p);
        RegistrationImage<int> reference = blob(28, 26, 14), floating = blob(28, 26, 14);
        m->prepareImages(reference, floating);
        RigidTransform t;
        t.setCenter(14 * 1.2, 13, 14);
        t.setParameters(std::vector<double>(6, 0.0));
        const double best = m->evaluate(reference, floating, t);
        EXPECT_GT(best, 0.0);
        // dx, dy, thetaz, dz, thetax, thetay one at a time.
        for (int k = 0; k < 6; ++k)
            for (double step : {-1.0, 1.0}) {
                std::vector<double> params(6, 0.0);
                params[k] = step * (k == 2 || k >= 4 ? 3.0 : 0.8);
                t.setParameters(params);
                EXPECT_LT(m->evaluate(reference, floating, t), best) << "parameter " << k << " " << step;
            }
    }
}

TEST(Metric, ThreadCountDoesNotChangeTheResult)
{
    RegistrationImage<int> reference = blob(30, 28, 13), floating = blob(27, 25, 12);
    floating.setSpacing(1.3, 1.1, 2.1);
    RigidTransform t;
    t.setCenter(17, 14, 13);
    t.setParameters({1.3, -0.7, 4.0, 0.9, -2.5, 1.5});
    for (const char* name : {"MI", "NMI", "ECC", "NCC"}) {
        for (const char* interpolation : {"PVI", "HPV", "TRI"}) {
            SCOPED_TRACE(std::string(name) + " " + interpolation);
            double values[2];
            CImg<double> histograms[2];
            const int threads[2] = {1, 12};
            for (int i = 0; i < 2; ++i) {
                RegistrationParameters p = withThreads(threads[i], interpolation);
                p.setGradientWeighting(true);
                p.setGradientFilter("central differences");
                std::unique_ptr<Metric> m(createMetric(name));
                m->configure(p);
                RegistrationImage<int> r(reference), f(floating);
                r.setSpacing(1.2, 1.0, 2.0);
                f.setSpacing(1.3, 1.1, 2.1);
                m->prepareImages(r, f);
                values[i] = m->evaluate(r, f, t);
                histograms[i] = m->getJointHistogram();
            }
            EXPECT_NEAR(values[0], values[1], 1e-9 * std::fabs(values[0]) + 2e-10);
            EXPECT_GT(values[0], 0.0);
            if (!histograms[0].is_empty()) {
                ASSERT_TRUE(histograms[0].is_sameXY(histograms[1]));
                EXPECT_LT((histograms[0] - histograms[1]).abs().max(), 1e-9);
            }
        }
    }
}

// A metric keeps what it derives from the images between evaluations (a
// level's images stay as they are); a new level, or images changed in
// place, are read again once it is told, at one thread and at several.
TEST(Metric, ImagesChangedInPlaceAreReadAgain)
{
    RigidTransform t;
    t.setCenter(17, 14, 13);
    t.setParameters({1.3, -0.7, 4.0, 0.9, -2.5, 1.5});
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        RegistrationImage<int> reference = blob(30, 28, 13), floating = blob(27, 25, 12);
        MIMetric kept;
        kept.configure(withThreads(threads));
        kept.prepareImages(reference, floating);
        const double before = kept.evaluate(reference, floating, t);
        // The reference mirrored along x, in its own buffer.
        const RegistrationImage<int> original(reference);
        cimg_forXYZ(reference, x, y, z) reference(x, y, z) = original(reference.width() - 1 - x, y, z);
        kept.imagesChanged();
        MIMetric fresh;
        fresh.configure(withThreads(threads));
        const double expected = fresh.evaluate(reference, floating, t);
        ASSERT_NE(expected, before);
        EXPECT_EQ(kept.evaluate(reference, floating, t), expected);
    }
}

// The probabilities, marginals and information sum are shared out among
// the threads in bands; each sum must still be the running sum in cell
// order, bit for bit, at any thread count (the correlation ratio of the
// entropies is not rounded, so it shows any difference).
TEST(Metric, InformationSumsFollowTheCellOrderAtEveryThreadCount)
{
    RegistrationImage<int> reference = blob(30, 28, 13), floating = blob(27, 25, 12);
    reference.setSpacing(1.2, 1.0, 2.0);
    floating.setSpacing(1.3, 1.1, 2.1);
    RigidTransform t;
    t.setCenter(17, 14, 13);
    t.setParameters({1.3, -0.7, 4.0, 0.9, -2.5, 1.5});
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ECCMetric metric;
        metric.configure(withThreads(threads));
        RegistrationImage<int> r(reference), f(floating);
        metric.prepareImages(r, f);
        const double value = metric.evaluate(r, f, t);

        const CImg<double>& h = metric.getJointHistogram();
        const int F = h.width(), R = h.height();
        double total = 0.0;
        cimg_for(h, c, double) total += *c;
        CImg<double> p(h);
        cimg_for(p, c, double)* c /= total;
        std::vector<double> pF(size_t(F), 0.0), pR(size_t(R), 0.0);
        for (int rb = 0; rb < R; ++rb)
            for (int fb = 0; fb < F; ++fb) {
                pF[size_t(fb)] += p(fb, rb);
                pR[size_t(rb)] += p(fb, rb);
            }
        double mi = 0.0, hF = 0.0, hR = 0.0;
        for (int fb = 0; fb < F; ++fb)
            for (int rb = 0; rb < R; ++rb)
                if (pF[size_t(fb)] > 1e-5 && pR[size_t(rb)] > 1e-5 && p(fb, rb) > 1e-5)
                    mi += p(fb, rb) * std::log2((p(fb, rb) / pF[size_t(fb)]) / pR[size_t(rb)]);
        for (double v : pF)
            if (v > 1e-5)
                hF -= v * std::log2(v);
        for (double v : pR)
            if (v > 1e-5)
                hR -= v * std::log2(v);
        ASSERT_GT(mi, 0.1);
        EXPECT_TRUE(metric.getFloatingMarginal() == pF);
        EXPECT_TRUE(metric.getReferenceMarginal() == pR);
        int differing = 0;
        cimg_forXY(p, fb, rb) differing += metric.getProbabilities()(fb, rb) != p(fb, rb) ? 1 : 0;
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(value, 2.0 * mi / (hF + hR));
    }
}

// Two blobs of the given sizes on unequal, non-cubic voxels, the floating
// one turned and moved by a few voxels and degrees about its middle.
struct BlobPair {
    RegistrationImage<int> reference, floating;
    RigidTransform transform;
    BlobPair(const std::array<int, 3>& r, const std::array<int, 3>& f)
        : reference(blob(r[0], r[1], r[2])), floating(blob(f[0], f[1], f[2]))
    {
        reference.setSpacing(1.15, 1.0, 1.9);
        floating.setSpacing(1.25, 1.05, 2.05);
        transform.setCenter(f[0] * 0.6, f[1] * 0.5, f[2]);
        transform.setParameters({1.0, -0.8, 3.2, 0.7, -2.1, 1.1});
    }
};

// Mutual information at several threads: the probabilities, the marginals
// and the information sum must be what the steps one after the other give
// on one thread, bit for bit, worked out here from the histogram.
// Bins that are no multiple of the merge's tiles of eight, and the built-in
// 256.
TEST(Metric, InformationIsTheSumOfItsStepsBitForBitAtEveryThreadCount)
{
    const BlobPair pair({29, 27, 13}, {26, 25, 11});
    const RegistrationImage<int>&reference = pair.reference, &floating = pair.floating;
    const RigidTransform& t = pair.transform;
    const int bins[2][2] = {{61, 45}, {256, 256}};
    for (const auto& b : bins)
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(std::to_string(b[0]) + " x " + std::to_string(b[1]) + " bins, " + std::to_string(threads)
                         + " threads");
            RegistrationParameters parameters = withThreads(threads);
            parameters.setFloatingBins(b[0]);
            parameters.setReferenceBins(b[1]);
            MIMetric metric;
            metric.configure(parameters);
            RegistrationImage<int> r(reference), f(floating);
            metric.prepareImages(r, f);
            const double value = metric.evaluate(r, f, t);

            const CImg<double>& h = metric.getJointHistogram();
            const int F = h.width(), R = h.height();
            ASSERT_EQ(F, b[0]);
            ASSERT_EQ(R, b[1]);
            double total = 0.0;
            for (int rb = 0; rb < R; ++rb)
                for (int fb = 0; fb < F; ++fb)
                    total += h(fb, rb);
            std::vector<double> p(size_t(F) * R), pF(size_t(F), 0.0), pR(size_t(R), 0.0);
            for (int rb = 0; rb < R; ++rb)
                for (int fb = 0; fb < F; ++fb) {
                    const double q = h(fb, rb) / total;
                    p[size_t(fb + F * rb)] = q;
                    pF[size_t(fb)] += q;
                    pR[size_t(rb)] += q;
                }
            double mi = 0.0;
            for (int fb = 0; fb < F; ++fb)
                for (int rb = 0; rb < R; ++rb) {
                    const double q = p[size_t(fb + F * rb)];
                    if (pF[size_t(fb)] > 1e-5 && pR[size_t(rb)] > 1e-5 && q > 1e-5)
                        mi += q * std::log2((q / pF[size_t(fb)]) / pR[size_t(rb)]);
                }
            ASSERT_GT(mi, 0.1);
            EXPECT_TRUE(metric.getFloatingMarginal() == pF);
            EXPECT_TRUE(metric.getReferenceMarginal() == pR);
            int differing = 0;
            cimg_forXY(h, fb, rb) differing += metric.getProbabilities()(fb, rb) != p[size_t(fb + F * rb)] ? 1 : 0;
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(value, std::floor(mi * 1e10) / 1e10);
        }
}

// The threaded histogram is the sum of the slabs' histograms in slab order,
// bit for bit: each slab filled here on its own, then added cell by cell.
// Bins that are no multiple of the merge's tiles of eight, a floating bin
// that no voxel has (a column of zeros in every slab) and slabs of a few
// slices, so that most lines of a slab's histogram hold zeros; mutual
// information and the entropy correlation coefficient.
TEST(Metric, ThreadedHistogramIsTheSumOfTheSlabsInSlabOrder)
{
    const BlobPair pair({31, 27, 15}, {26, 23, 14});
    const RegistrationImage<int>&reference = pair.reference, &floating = pair.floating;
    const RigidTransform& t = pair.transform;
    for (const bool information : {true, false})
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(std::string(information ? "MI " : "ECC ") + std::to_string(threads) + " threads");
            RegistrationParameters parameters = withThreads(threads);
            parameters.setReferenceBins(53);
            parameters.setFloatingBins(37);
            std::unique_ptr<MIMetric> metric(information ? new MIMetric : new ECCMetric);
            metric->configure(parameters);
            RegistrationImage<int> r(reference), f(floating);
            metric->prepareImages(r, f);
            // Floating bin 36 emptied into 35.
            cimg_for(f, v, int) if (*v == 36)* v = 35;
            metric->evaluate(r, f, t);
            const CImg<double>& h = metric->getJointHistogram();

            const int slabs = slabThreadCount(f.depth(), threads);
            CImg<double> expected(37, 53, 1, 1, 0.0);
            for (int i = 0; i < slabs; ++i) {
                int first = 0, last = 0;
                slabOfThread(f.depth(), threads, i, first, last);
                CImg<double> slab(37, 53, 1, 1, 0.0);
                double gradientSum = 0.0;
                metric->accumulateHistogram(r, f, t, first, last, slab, gradientSum);
                expected += slab;
            }
            ASSERT_TRUE(h.is_sameXY(expected));
            ASSERT_GT(expected.sum(), 1000.0);
            int differing = 0;
            cimg_forXY(h, fb, rb) differing += h(fb, rb) != expected(fb, rb) ? 1 : 0;
            EXPECT_EQ(differing, 0);
            // The next evaluation starts from cleared private histograms.
            metric->evaluate(r, f, t);
            differing = 0;
            cimg_forXY(h, fb, rb) differing += h(fb, rb) != expected(fb, rb) ? 1 : 0;
            EXPECT_EQ(differing, 0);
        }
}

TEST(Metric, StatisticsOfIdenticalImages)
{
    // Identical images, TRI, sampling factor 1: knowing F removes all
    // uncertainty about R. Bins 0 and 2 are filled half and half, bin 1 is
    // empty.
    RegistrationImage<int> img(4, 4, 2, 1.0, 1.0, 1.0);
    cimg_forXYZ(img, x, y, z) img(x, y, z) = 2 * (x % 2);
    RegistrationParameters p = withThreads(2, "TRI");
    p.setReferenceBins(3);
    p.setFloatingBins(3);
    MIMetric m;
    m.configure(p);
    RigidTransform identity;
    identity.setParameters(std::vector<double>(6, 0.0));
    m.evaluate(img, img, identity);
    m.computeStatistics();
    const double HR = 1.0;
    EXPECT_DOUBLE_EQ(m.getI2fR()[0], HR);
    EXPECT_DOUBLE_EQ(m.getI2fR()[2], HR);
    EXPECT_DOUBLE_EQ(m.getI2fR()[1], HR) << "an empty bin keeps H(R)";
    EXPECT_EQ(m.getI1fR()[1], 0.0);
    EXPECT_EQ(m.getI3fR()[1], 0.0);
    EXPECT_DOUBLE_EQ(m.getI1fR()[0], 1.0);
    EXPECT_DOUBLE_EQ(m.getI3fR()[2], 1.0);
    m.computeStatistics(); // a second call describes the same histogram
    EXPECT_DOUBLE_EQ(m.getI1fR()[0], 1.0);

    std::ostringstream out;
    m.print(out);
    EXPECT_EQ(out.str(),
              "I1fR = [1,0,1];\nI1rF = [1,0,1];\nI2fR = [1,1,1];\nI2rF = [1,1,1];\n"
              "I3fR = [1,0,1];\nI3rF = [1,0,1];");

    // NCC keeps the defaults: no statistics, nothing printed.
    NCCMetric ncc;
    std::ostringstream none;
    ncc.computeStatistics();
    ncc.print(none);
    EXPECT_EQ(none.str(), "");
    EXPECT_TRUE(ncc.getJointHistogram().is_empty());
}

TEST(Metric, StatisticsAgainstTheirDefinitions)
{
    // A 2 x 2 joint histogram with uneven cells: f=0 -> r=(1, 1), f=1 -> (2, 0).
    RegistrationImage<int> reference(4, 1, 1, 1.0, 1.0, 1.0), floating(4, 1, 1, 1.0, 1.0, 1.0);
    const int r[4] = {0, 1, 0, 0}, f[4] = {0, 0, 1, 1};
    for (int x = 0; x < 4; ++x) {
        reference(x) = r[x];
        floating(x) = f[x];
    }
    RegistrationParameters p = withThreads(1, "TRI");
    p.setReferenceBins(2);
    p.setFloatingBins(2);
    MIMetric m;
    m.configure(p);
    RigidTransform identity;
    identity.setParameters(std::vector<double>(6, 0.0));
    m.evaluate(reference, floating, identity);
    m.computeStatistics();
    const double pR[2] = {0.75, 0.25};
    // I1(f=0) = sum_r p(r|f) log2(p(r|f) / p(r)) with p(r|f=0) = (1/2, 1/2).
    EXPECT_NEAR(m.getI1fR()[0], 0.5 * std::log2(0.5 / pR[0]) + 0.5 * std::log2(0.5 / pR[1]), 1e-12);
    EXPECT_NEAR(m.getI1fR()[1], std::log2(1.0 / pR[0]), 1e-12);
    const double HR = -(0.75 * std::log2(0.75) + 0.25 * std::log2(0.25));
    EXPECT_NEAR(m.getI2fR()[0], HR - 1.0, 1e-12);
    EXPECT_NEAR(m.getI2fR()[1], HR, 1e-12);
    // I2(r=0) = H(F) - H(F|R=0), p(f|r=0) = (1/3, 2/3); r=1 is certain.
    const double H0 = -(1.0 / 3 * std::log2(1.0 / 3) + 2.0 / 3 * std::log2(2.0 / 3));
    EXPECT_NEAR(m.getI2rF()[0], 1.0 - H0, 1e-12);
    EXPECT_NEAR(m.getI2rF()[1], 1.0, 1e-12);
    EXPECT_NEAR(m.getI3fR()[0], 0.5 * (1.0 - H0) + 0.5 * 1.0, 1e-12);
    EXPECT_NEAR(m.getI3rF()[0], 1.0 / 3 * (HR - 1.0) + 2.0 / 3 * HR, 1e-12);
}

TEST(Metric, GradientWeightingScalesTheValue)
{
    RegistrationImage<int> a = blob(20, 18, 10), b = blob(20, 18, 10);
    RegistrationParameters p = withThreads(3);
    MIMetric plain;
    plain.configure(p);
    p.setGradientWeighting(true);
    MIMetric weighted;
    weighted.configure(p);
    EXPECT_TRUE(weighted.getWeighting().isEnabled());
    EXPECT_FALSE(plain.getWeighting().isEnabled());
    RegistrationImage<int> r1(a), f1(b), r2(a), f2(b);
    for (auto* img : {&r1, &f1, &r2, &f2})
        img->setSpacing(1.2, 1.0, 2.0);
    plain.prepareImages(r1, f1);
    weighted.prepareImages(r2, f2);
    RigidTransform identity;
    identity.setParameters(std::vector<double>(6, 0.0));
    const double mi = plain.evaluate(r1, f1, identity);
    const double wmi = weighted.evaluate(r2, f2, identity);
    EXPECT_GT(weighted.getMeanGradientWeight(), 0.0);
    // Both are cut at the tenth decimal, mi before the product.
    EXPECT_NEAR(wmi, mi * weighted.getMeanGradientWeight(), 1e-9 * wmi);
}

} // namespace

// An evaluation hands every slab of the slab rule to the metric's worker
// threads: with four threads the histogram and the sums are those of one
// pass over every slice, worked out here sample by sample. Each of the four
// slabs holds samples, so a slab left out or filled twice, or a task given
// the wrong slab, shows.
TEST(Metric, EvaluationOnTheWorkerThreadsCoversEverySlabOnce)
{
    // A reference linear in the voxel index, x + 2 y + 3 z (bins 0 .. 73).
    RegistrationImage<int> reference(20, 16, 9, 1.0, 1.0, 1.5), floating(18, 14, 8, 1.0, 1.0, 1.5);
    cimg_forXYZ(reference, x, y, z) reference(x, y, z) = x + 2 * y + 3 * z;
    cimg_forXYZ(floating, x, y, z) floating(x, y, z) = (x * 7 + y + z * 3) % 16;
    const int threads = 4;
    ASSERT_EQ(slabThreadCount(floating.depth(), threads), 4);

    // Mutual information, turned and moved: the partial-volume histogram.
    RigidTransform rigid;
    rigid.setCenter(9, 7, 5);
    rigid.setParameters({0.2, -0.1, 0.05, 0.4, -0.3, 0.2});
    MIMetric mi;
    mi.configure(withThreads(threads));
    ASSERT_EQ(mi.getReferenceBins(), 256);
    mi.evaluate(reference, floating, rigid);
    const CImg<double> expected = partialVolumeOneByOne(reference, floating, rigid, 256);
    ASSERT_GT(expected.sum(), 1000.0);
    const CImg<double>& h = mi.getJointHistogram();
    ASSERT_TRUE(h.is_sameXY(expected));
    double worst = 0.0;
    cimg_forXY(h, f, r) worst = std::max(worst, std::fabs(h(f, r) - expected(f, r)));
    EXPECT_LT(worst, 1e-9);

    // Cross-correlation, moved by (0.3, 0.1, 0.1) voxels: every floating
    // voxel lands inside, and the trilinear reference value there is
    // x + 2 y + 3 z + 0.8, truncated to x + 2 y + 3 z.
    TranslationTransform shift;
    shift.setParameters({0.3 * 1.0, 0.1 * 1.0, 0.1 * 1.5});
    double fr = 0.0, rr = 0.0, ff = 0.0;
    cimg_forXYZ(floating, x, y, z)
    {
        const double f = floating(x, y, z), r = x + 2 * y + 3 * z;
        fr += f * r;
        rr += r * r;
        ff += f * f;
    }
    NCCMetric ncc;
    ncc.configure(withThreads(threads));
    EXPECT_NEAR(ncc.evaluate(reference, floating, shift), fr / std::sqrt(rr * ff), 1e-12);
}

// The joint histogram as an image to look at: log(1 + h) of every cell, of
// a copy (the histogram itself stays), under the title "joint hist".
TEST(Metric, JointHistogramDisplayShowsTheLogOfEveryCell)
{
    // Trilinear sampling at the identity: cell (f, r) counts the voxels of
    // floating bin f over reference bin r.
    RegistrationImage<int> reference(6, 5, 3, 1.0, 1.0, 1.5), floating(6, 5, 3, 1.0, 1.0, 1.5);
    cimg_forXYZ(reference, x, y, z)
    {
        reference(x, y, z) = (x + z) % 4;
        floating(x, y, z) = y % 3;
    }
    RegistrationParameters p = withThreads(2, "TRI");
    p.setReferenceBins(4);
    p.setFloatingBins(3);
    MIMetric metric;
    metric.configure(p);
    TranslationTransform identity;
    identity.setParameters({0.0, 0.0, 0.0});
    metric.evaluate(reference, floating, identity);
    CImg<double> counts(3, 4, 1, 1, 0.0);
    cimg_forXYZ(reference, x, y, z) counts(floating(x, y, z), reference(x, y, z)) += 1.0;

    std::string title;
    CImg<double> shown;
    const CImg<double> image = metric.displayJointHistogram([&](const CImg<double>& i, const std::string& t) {
        shown = i;
        title = t;
    });
    EXPECT_EQ(title, "joint hist");
    ASSERT_TRUE(image.is_sameXY(counts));
    EXPECT_EQ(shown, image);
    cimg_forXY(counts, f, r)
    {
        EXPECT_NEAR(image(f, r), std::log(1.0 + counts(f, r)), 1e-12) << f << ", " << r;
        EXPECT_EQ(metric.getJointHistogram()(f, r), counts(f, r));
    }
    // Without a display the image is still made.
    EXPECT_EQ(metric.displayJointHistogram(nullptr), image);
}

// The base histogram is freed by releaseHistogram (and the destructor),
// unless it views a buffer of someone else's.
TEST(Metric, ReleaseHistogramFreesOnlyItsOwnSamples)
{
    struct Probe : NCCMetric {
        RegistrationImage<double>& histogram() { return m_histogram; }
    };
    Probe own;
    own.histogram().assign(5, 4, 1, 1, 2.5);
    own.releaseHistogram();
    EXPECT_TRUE(own.getJointHistogram().is_empty());

    std::vector<double> buffer(20, 7.0);
    {
        Probe viewing;
        viewing.histogram().assign(buffer.data(), 5, 4, 1, 1, true);
        viewing.releaseHistogram();
        EXPECT_EQ(viewing.getJointHistogram().data(), buffer.data());
        EXPECT_EQ(viewing.getJointHistogram().width(), 5);
    }
    // The destructor left the caller's buffer alone.
    EXPECT_EQ(buffer, std::vector<double>(20, 7.0));
}
