/*
 * Tests the parts that spread work over threads, and two small axis helpers. The slab rule divides
 * D slices into consecutive ranges, one per thread. ThreadGroup takes WorkerThreads, each with an
 * entry function and its argument, and joinAll waits for them and passes on a worker's exception.
 * The workers here share one vector, but each writes only its own element.
 */
#include "tovikAxisHelpers.h"
#include "tovikSlabRule.h"
#include "ThreadGroup.h"
#include "WorkerThread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Gathers the inclusive first and last slice of each thread. It asks slabThreadCount for the
// number of threads, since that can be below t: 5 slices for 12 threads give 5 slabs.
std::vector<std::pair<int, int>> slabs(int D, int t)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < slabThreadCount(D, t); ++i) {
        int first = 0, last = 0;
        slabOfThread(D, t, i, first, last);
        out.emplace_back(first, last);
    }
    return out;
}

TEST(tovikSlabRule, SplitsSlicesInOrderWithoutGaps)
{
    const int counts[][2] = {{100, 12}, {5, 12}, {12, 12}, {13, 12}, {7, 1}, {1, 3}, {9, 0}, {9, -4}};
    for (const auto& c : counts) {
        const auto s = slabs(c[0], c[1]);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.front().first, 0);
        EXPECT_EQ(s.back().second, c[0] - 1);
        // Each slab starts right after the one before; with the two end checks above, every slice
        // is covered exactly once.
        for (size_t i = 1; i < s.size(); ++i)
            EXPECT_EQ(s[i].first, s[i - 1].second + 1);
        // Sizes never grow along the list, so the larger slabs come first.
        for (size_t i = 1; i < s.size(); ++i)
            EXPECT_LE(s[i].second - s[i].first, s[i - 1].second - s[i - 1].first);
    }
    // 100 = 12 * 8 + 4, so the first four threads take 9 slices and the rest 8. Thread 4 therefore
    // starts at 4 * 9 = 36.
    const auto hundred = slabs(100, 12);
    ASSERT_EQ(hundred.size(), 12u);
    EXPECT_EQ(hundred[0], std::make_pair(0, 8));
    EXPECT_EQ(hundred[3], std::make_pair(27, 35));
    EXPECT_EQ(hundred[4], std::make_pair(36, 43));
    EXPECT_EQ(hundred[11], std::make_pair(92, 99));
    EXPECT_EQ(slabs(5, 12).size(), 5u);
    EXPECT_EQ(slabs(12, 12)[11], std::make_pair(11, 11));
    const auto thirteen = slabs(13, 12);
    EXPECT_EQ(thirteen[0], std::make_pair(0, 1));
    EXPECT_EQ(thirteen[1], std::make_pair(2, 2));
    EXPECT_EQ(thirteen[11], std::make_pair(12, 12));
    EXPECT_EQ(slabs(7, 1), (std::vector<std::pair<int, int>>{{0, 6}}));
    EXPECT_EQ(slabs(9, 0), (std::vector<std::pair<int, int>>{{0, 8}})); // below 1 counts as 1
    EXPECT_TRUE(slabs(0, 4).empty());
}

struct CountTask {
    int index;
    std::vector<int>* out;
    bool fail;
};

// Owns its argument: it copies the task and deletes it before anything can throw, so a failing
// worker leaks nothing.
void* countEntry(void* argument)
{
    auto* task = static_cast<CountTask*>(argument);
    const CountTask copy = *task;
    delete task;
    if (copy.fail)
        throw std::runtime_error("worker failed");
    for (int i = 0; i < 1000; ++i)
        (*copy.out)[size_t(copy.index)] += 1;
    return nullptr;
}

TEST(ThreadGroup, RunsEveryWorkerIntoItsOwnMemory)
{
    std::vector<int> results(12, 0);
    ThreadGroup group;
    for (int i = 0; i < 12; ++i)
        group.add(new WorkerThread(&countEntry, new CountTask{i, &results, false}));
    group.joinAll();
    EXPECT_EQ(results, std::vector<int>(12, 1000));
}

// Worker 1 throws before it counts, so its element stays 0. The others must reach 1000, which
// holds only if joinAll waits for all of them before it rethrows.
TEST(ThreadGroup, WorkerExceptionArrivesAfterEveryJoin)
{
    std::vector<int> results(4, 0);
    ThreadGroup group;
    for (int i = 0; i < 4; ++i)
        group.add(new WorkerThread(&countEntry, new CountTask{i, &results, i == 1}));
    EXPECT_THROW(group.joinAll(), std::runtime_error);
    EXPECT_EQ(results, (std::vector<int>{1000, 0, 1000, 1000}));
}

// Letter i names the old component that moves to place i: "yzx" turns (1, 2, 3) into (2, 3, 1).
// The string must name each of the three axes once.
TEST(tovikAxisHelpers, PermuteByAxes)
{
    const struct {
        const char* axes;
        double expected[3];
    } cases[] = {{"xyz", {1, 2, 3}}, {"yzx", {2, 3, 1}}, {"zxy", {3, 1, 2}}, {"yxz", {2, 1, 3}}};
    for (const auto& c : cases) {
        double v[3] = {1, 2, 3};
        permuteByAxes(v, c.axes);
        EXPECT_EQ(v[0], c.expected[0]) << c.axes;
        EXPECT_EQ(v[1], c.expected[1]) << c.axes;
        EXPECT_EQ(v[2], c.expected[2]) << c.axes;
    }
    double v[3] = {1, 2, 3};
    EXPECT_THROW(permuteByAxes(v, "xxz"), std::invalid_argument);
    EXPECT_THROW(permuteByAxes(v, "xy"), std::invalid_argument);
    EXPECT_EQ(v[0], 1);
}

// Axes are numbered from 1 and compared by magnitude, so -0.9 beats 0.3, and 0.7 against -0.7 is a
// tie.
TEST(tovikAxisHelpers, DominantAxisTiesFavourTheLaterAxis)
{
    EXPECT_EQ(dominantAxis(0.3, -0.9, 0.1), 2);
    EXPECT_EQ(dominantAxis(0.5, 0.5, 0.5), 3);
    EXPECT_EQ(dominantAxis(-1, 0, 0), 1);
    EXPECT_EQ(dominantAxis(0.7, 0.7, 0.1), 2);
    EXPECT_EQ(dominantAxis(0.1, 0.7, -0.7), 3);
    EXPECT_EQ(dominantAxis(0.7, 0.1, 0.7), 3);
}

} // namespace
