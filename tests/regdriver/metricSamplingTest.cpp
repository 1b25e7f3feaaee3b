// The metrics step the transform along rows and keep their threads and
// histograms between evaluations; these checks hold them to the plain form
// that maps every floating voxel on its own, and to each other across
// thread counts and repeated evaluations.

#include "MIMetric.h"
#include "NCCMetric.h"
#include "RegistrationParameters.h"
#include "Transform.h"
#include "tovikWorkerPool.h"
#include "createTransform.h"
#include "syntheticHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <set>
#include <thread>
#include <vector>

namespace {

RegistrationImage<int> headImage(const int dims[3], const double spacing[3])
{
    RegistrationVolume v = synthetichead::makeVolume(dims, spacing);
    std::unique_ptr<std::uint16_t[]> keep(v.samples);
    return RegistrationImage<int>(v.samples, unsigned(dims[0]), unsigned(dims[1]), unsigned(dims[2]), spacing[0],
                                  spacing[1], spacing[2]);
}

// Partial-volume joint histogram, every voxel through transformPoint.
std::vector<double> plainHistogram(const RegistrationImage<int>& ref, const RegistrationImage<int>& flt,
                                   const Transform& t, int bins)
{
    std::vector<double> h(size_t(bins) * bins, 0.0);
    const int Wr = ref.width(), Hr = ref.height(), Dr = ref.depth();
    for (int z = 0; z < flt.depth(); ++z)
        for (int y = 0; y < flt.height(); ++y)
            for (int x = 0; x < flt.width(); ++x) {
                double q[3];
                t.transformPoint(x * flt.spacing[0], y * flt.spacing[1], z * flt.spacing[2], q[0], q[1], q[2]);
                const double r[3] = {q[0] / ref.spacing[0], q[1] / ref.spacing[1], q[2] / ref.spacing[2]};
                if (!(r[0] >= 0 && r[0] <= Wr - 2 && r[1] >= 0 && r[1] <= Hr - 2 && r[2] >= 0 && r[2] <= Dr - 1))
                    continue;
                const int x0 = int(r[0]), y0 = int(r[1]), z0 = int(r[2]);
                const int f = flt(x, y, z);
                for (int c = 0; c < 8; ++c) {
                    const int xi = x0 + (c & 1), yi = y0 + ((c >> 1) & 1), zi = z0 + ((c >> 2) & 1);
                    if (zi >= Dr)
                        continue;
                    const double w
                        = (1 - std::fabs(xi - r[0])) * (1 - std::fabs(yi - r[1])) * (1 - std::fabs(zi - r[2]));
                    h[size_t(f) + size_t(bins) * size_t(ref(xi, yi, zi))] += w;
                }
            }
    return h;
}

double mutualInformation(const std::vector<double>& h, int bins)
{
    double total = 0.0;
    for (double v : h)
        total += v;
    std::vector<double> pf(size_t(bins), 0.0), pr(size_t(bins), 0.0);
    for (int r = 0; r < bins; ++r)
        for (int f = 0; f < bins; ++f) {
            pf[size_t(f)] += h[size_t(f + bins * r)] / total;
            pr[size_t(r)] += h[size_t(f + bins * r)] / total;
        }
    double mi = 0.0;
    for (int f = 0; f < bins; ++f)
        for (int r = 0; r < bins; ++r) {
            const double p = h[size_t(f + bins * r)] / total;
            if (pf[size_t(f)] > 1e-5 && pr[size_t(r)] > 1e-5 && p > 1e-5)
                mi += p * std::log2(p / pf[size_t(f)] / pr[size_t(r)]);
        }
    return mi;
}

class MetricSampling : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int dims[3] = {40, 36, 24};
        const double spacing[3] = {1.5, 1.2, 2.0};
        const int fdims[3] = {37, 33, 20};
        const double fspacing[3] = {1.6, 1.3, 2.4};
        m_reference = headImage(dims, spacing);
        m_floating = headImage(fdims, fspacing);
        RegistrationParameters p;
        p.setReferenceBins(64);
        p.setFloatingBins(64);
        p.setSamplingFactor(1.0);
        m_parameters = p;
        // Bins once, by a metric, for every metric below.
        MIMetric prepare;
        prepare.configure(p);
        prepare.prepareImages(m_reference, m_floating);
        m_transform.reset(createTransform("Rigid"));
        m_transform->setCenter(30, 21, 24);
        m_transform->setParameters({2.5, -1.75, 7.0, 1.25, -4.0, 3.0});
    }
    RegistrationImage<int> m_reference, m_floating;
    RegistrationParameters m_parameters;
    std::unique_ptr<Transform> m_transform;
};

TEST_F(MetricSampling, MutualInformationMatchesThePlainFormOverThreadCounts)
{
    const std::vector<double> plain = plainHistogram(m_reference, m_floating, *m_transform, 64);
    const double expected = mutualInformation(plain, 64);
    ASSERT_GT(expected, 0.1);
    for (int threads : {1, 3, 12}) {
        RegistrationParameters p = m_parameters;
        p.setThreadCount(threads);
        MIMetric metric;
        metric.configure(p);
        // Twice: the kept threads and histograms start clean each time.
        for (int repeat = 0; repeat < 2; ++repeat) {
            const double value = metric.evaluate(m_reference, m_floating, *m_transform);
            EXPECT_NEAR(value, expected, 1e-9) << threads << " threads";
            const RegistrationImage<double>& h = metric.getJointHistogram();
            double worst = 0.0;
            for (size_t i = 0; i < plain.size(); ++i)
                worst = std::max(worst, std::fabs(h.data()[i] - plain[i]));
            EXPECT_LT(worst, 1e-9) << threads << " threads";
        }
    }
}

TEST_F(MetricSampling, CrossCorrelationMatchesThePlainForm)
{
    double fr = 0, rr = 0, ff = 0;
    const int Wr = m_reference.width(), Hr = m_reference.height(), Dr = m_reference.depth();
    for (int z = 0; z < m_floating.depth(); ++z)
        for (int y = 0; y < m_floating.height(); ++y)
            for (int x = 0; x < m_floating.width(); ++x) {
                double q[3];
                m_transform->transformPoint(x * m_floating.spacing[0], y * m_floating.spacing[1],
                                            z * m_floating.spacing[2], q[0], q[1], q[2]);
                const float r[3] = {float(q[0] / m_reference.spacing[0]), float(q[1] / m_reference.spacing[1]),
                                    float(q[2] / m_reference.spacing[2])};
                if (!(r[0] >= 0 && r[0] <= Wr - 1 && r[1] >= 0 && r[1] <= Hr - 1 && r[2] >= 0 && r[2] <= Dr - 1))
                    continue;
                const double v = double(long(m_reference.linear_atXYZ(r[0], r[1], r[2])));
                const double f = m_floating(x, y, z);
                fr += f * v;
                rr += v * v;
                ff += f * f;
            }
    const double expected = fr / std::sqrt(rr * ff);
    for (int threads : {1, 5}) {
        RegistrationParameters p = m_parameters;
        p.setThreadCount(threads);
        NCCMetric metric;
        metric.configure(p);
        for (int repeat = 0; repeat < 2; ++repeat)
            EXPECT_NEAR(metric.evaluate(m_reference, m_floating, *m_transform), expected, 1e-4)
                << threads << " threads";
    }
}

TEST(tovikWorkerPool, RunsEveryTaskOnceAndRethrowsTheFirstError)
{
    tovikWorkerPool pool(4);
    ASSERT_EQ(pool.threadCount(), 4);
    std::set<std::thread::id> threads;
    for (int round = 0; round < 50; ++round) {
        std::vector<std::thread::id> ran(11);
        std::vector<int> done(11, 0);
        auto task = [&](int i) {
            ran[size_t(i)] = std::this_thread::get_id();
            done[size_t(i)] += 1;
        };
        pool.run(11, task);
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(done[size_t(i)], 1);
            threads.insert(ran[size_t(i)]);
        }
    }
    // The tasks ran on the pool's threads (the caller among them), never
    // on more.
    EXPECT_LE(threads.size(), 4u);
    EXPECT_GE(threads.size(), 1u);

    // A task that waits holds up no other: the free threads take the rest.
    // Task 0 waits for the seven others (for two minutes at most, far above
    // what they take on a busy machine); a thread bound to a fixed share of
    // the tasks would leave some of them behind it.
    {
        std::vector<std::thread::id> ran(8);
        std::atomic<int> others{0};
        auto slowFirst = [&](int i) {
            if (i == 0) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                while (others < 7 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ran[size_t(i)] = std::this_thread::get_id();
            if (i > 0)
                ++others;
        };
        pool.run(8, slowFirst);
        int besideTheSlowOne = 0;
        for (int i = 1; i < 8; ++i)
            besideTheSlowOne += ran[size_t(i)] == ran[0] ? 0 : 1;
        EXPECT_EQ(besideTheSlowOne, 7);
    }
    std::vector<int> done(6, 0);
    auto failing = [&](int i) {
        done[size_t(i)] = 1;
        if (i == 2 || i == 5)
            throw std::runtime_error("task " + std::to_string(i));
    };
    try {
        pool.run(6, failing);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 2");
    }
    for (int d : done)
        EXPECT_EQ(d, 1);
    int calls = 0;
    auto none = [&](int) { ++calls; };
    pool.run(0, none);
    EXPECT_EQ(calls, 0);
    tovikWorkerPool single(1);
    single.run(3, none);
    EXPECT_EQ(calls, 3);
}

} // namespace

TEST(tovikWorkerPool, BackToBackRunsOfChangingSizesRunEachTaskOnce)
{
    // A thread still finishing one run while the next one, of another size,
    // is handed out must claim nothing of it: each run of many in a row does
    // each of its tasks exactly once (a task run twice or left out shows; a
    // count gone wrong leaves run waiting).
    tovikWorkerPool pool(4);
    const int sizes[] = {4, 24, 3, 12, 1, 24};
    std::vector<std::atomic<int>> done(24);
    int wrong = 0;
    for (int round = 0; round < 100000; ++round) {
        const int count = sizes[round % 6];
        for (auto& d : done)
            d = 0;
        auto task = [&](int i) { ++done[size_t(i)]; };
        pool.run(count, task);
        for (int i = 0; i < 24; ++i)
            wrong += done[size_t(i)] != (i < count ? 1 : 0) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

// Phases of one run follow each other: no task of a phase starts before
// every task of the phases before it has finished, each task runs once, at
// any thread count, with empty phases among them and with plain runs of
// other sizes in between (a thread still in one run must claim nothing of
// the next).
TEST(tovikWorkerPool, PhasesOfOneRunFollowEachOther)
{
    const int counts[] = {5, 0, 3, 7, 1, 4};
    const int phases = 6;
    int first[phases + 1] = {0};
    for (int p = 0; p < phases; ++p)
        first[p + 1] = first[p] + counts[p];
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        tovikWorkerPool pool(threads);
        std::vector<std::atomic<int>> done(static_cast<size_t>(first[phases]));
        std::atomic<int> finished{0};
        std::atomic<int> early{0}, wrong{0};
        auto task = [&](int phase, int i) {
            if (phase < 0 || phase >= phases || i < 0 || i >= counts[phase]) {
                ++wrong;
                return;
            }
            if (finished < first[phase])
                ++early;
            ++done[size_t(first[phase] + i)];
            ++finished;
        };
        auto plain = [&](int) {};
        for (int round = 0; round < 3000; ++round) {
            for (auto& d : done)
                d = 0;
            finished = 0;
            pool.runPhases(counts, phases, task);
            for (int k = 0; k < first[phases]; ++k)
                wrong += done[size_t(k)] != 1 ? 1 : 0;
            pool.run(1 + round % 9, plain);
        }
        EXPECT_EQ(early, 0);
        EXPECT_EQ(wrong, 0);
    }
}

// A thread that waits for a phase sleeps after a while; the task that opens
// the phase wakes it. An error of a task is rethrown after the whole run,
// the later phases having run.
TEST(tovikWorkerPool, PhasesWakeTheirSleepersAndKeepTheFirstError)
{
    tovikWorkerPool pool(4);
    const int counts[] = {2, 4, 2};
    std::vector<int> done(8, 0);
    auto slowStart = [&](int phase, int i) {
        // Long enough for the other threads, waiting for phase 1, to sleep.
        if (phase == 0 && i == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        done[size_t(phase == 0 ? i : phase == 1 ? 2 + i : 6 + i)] += 1;
        if (phase == 1 && (i == 3 || i == 1))
            throw std::runtime_error("phase 1 task " + std::to_string(i));
    };
    for (int round = 0; round < 3; ++round) {
        try {
            pool.runPhases(counts, 3, slowStart);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "phase 1 task 1");
        }
        for (int d : done)
            EXPECT_EQ(d, round + 1);
    }
    // Told the first phase takes five minutes, the threads done with it
    // sleep until shortly before then; the task that opens the next phase
    // wakes them, and the run ends as soon as its work is done (a minute at
    // most here, far above the few milliseconds it takes on a busy
    // machine). Told it takes far less than it does, they wake early, watch
    // and sleep again until it opens.
    for (const auto expected : {std::chrono::steady_clock::duration(std::chrono::minutes(5)),
                                std::chrono::steady_clock::duration(std::chrono::microseconds(300))}) {
        const int two[] = {3, 4};
        std::vector<int> ran(7, 0);
        auto slowFirst = [&](int phase, int i) {
            if (phase == 0 && i == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ran[size_t(phase * 3 + i)] += 1;
        };
        const auto begin = std::chrono::steady_clock::now();
        pool.runPhases(two, 2, slowFirst, expected);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
        for (int r : ran)
            EXPECT_EQ(r, 1);
    }
    const int tooMany[tovikWorkerPool::kMaxPhases + 1] = {};
    auto none = [](int, int) {};
    EXPECT_THROW(pool.runPhases(tooMany, tovikWorkerPool::kMaxPhases + 1, none), std::invalid_argument);
}

TEST(tovikWorkerPool, WakesThreadsThatFellAsleepAndTheCallerWaitingAsleep)
{
    tovikWorkerPool pool(3);
    std::vector<int> done(3, 0);
    for (int round = 0; round < 5; ++round) {
        // Long enough between runs for the idle workers to sleep, and for
        // the caller to sleep while the slow task runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        auto task = [&](int i) {
            if (i == 2 - round % 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            done[size_t(i)] += 1;
        };
        pool.run(3, task);
        for (int d : done)
            EXPECT_EQ(d, round + 1);
    }
}
