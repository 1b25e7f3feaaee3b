/*
 * Takes a NEWUOAOptimizer through its order of use: configure reads the parameters, setLevel picks
 * one level's budget and radius, optimize searches, and the counters, histories and summary are
 * read afterwards. Evaluations are counted through recordEvaluation, which the objective has to
 * call itself, so an objective and its optimizer refer to each other. The cases cover the figures
 * per level, a full search with its files, an objective that throws, and the console output.
 */
#include "NEWUOAOptimizer.h"
#include "RegistrationParameters.h"
#include "createOptimizer.h"
#include "tovikRecordingObjective.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Before configure the optimizer has figures of its own, radius 0.5 and 200 calls; setLevel then
// replaces them with entries of the configured lists. The factory is given a name that is no
// optimizer's and still has to return a NEWUOAOptimizer.
TEST(NEWUOAOptimizer, LevelsBudgetsAndProgress)
{
    NEWUOAOptimizer fresh(4);
    EXPECT_EQ(fresh.getProgress(), 0);
    EXPECT_EQ(fresh.getRadius(), 0.5);
    EXPECT_EQ(fresh.getMaxCalls(), 200);

    RegistrationParameters params;
    std::unique_ptr<Optimizer> created(createOptimizer("anything", 4));
    auto* optimizer = dynamic_cast<NEWUOAOptimizer*>(created.get());
    ASSERT_NE(optimizer, nullptr);
    optimizer->configure(params);
    EXPECT_EQ(optimizer->getTotalMaxCalls(), 500);
    optimizer->setLevel(0);
    EXPECT_EQ(optimizer->getMaxCalls(), 300);
    EXPECT_EQ(optimizer->getRadius(), 10.0);
    EXPECT_EQ(optimizer->getFinalRadius(), 1e-6);
    optimizer->setLevel(1);
    EXPECT_EQ(optimizer->getMaxCalls(), 200);
    EXPECT_EQ(optimizer->getRadius(), 2.0);
    // Nothing was evaluated at level 0, yet its whole budget of 300 counts as done once level 1 is
    // set.
    optimizer->recordEvaluation({0, 0, 0, 0}, 1.0);
    EXPECT_EQ(optimizer->getProgress(), 60); // (300 + 1) * 100 / 500
    optimizer->setLevel(5); // beyond the lists: the last entries
    EXPECT_EQ(optimizer->getMaxCalls(), 200);
    EXPECT_EQ(optimizer->getRadius(), 2.0);
}

TEST(NEWUOAOptimizer, SearchRecordsTheLevelAndWritesHistories)
{
    NEWUOAOptimizer optimizer(3);
    RecordingObjective objective{optimizer};
    searchThreeParameters(optimizer, objective);
    const int calls = optimizer.getCallCount();
    EXPECT_EQ(calls, objective.calls);
    EXPECT_LE(calls, 60);
    // The optimizer minimises the negated metric, whose peak of 10 lies at (1, 1, 1).
    EXPECT_NEAR(optimizer.getBestValue(), -10.0, 1e-6);
    EXPECT_GE(optimizer.getElapsedSeconds(), 0.0);

    // The first seven evaluations: start, +0.5 along each axis, -0.5.
    const auto& p = optimizer.getParameterHistory();
    const auto& m = optimizer.getMetricHistory();
    // In memory the history is as wide as the budget; the saved file is only as wide as the calls
    // made.
    EXPECT_EQ(p.width(), 60);
    EXPECT_EQ(p.height(), 3);
    for (int k = 0; k < 7; ++k)
        for (int j = 0; j < 3; ++j) {
            // For axis j = 1, evaluation 2 holds +0.5 and evaluation 5 holds -0.5; the other five
            // hold 0.
            const double expected = (k == j + 1) ? 0.5 : (k == j + 4 ? -0.5 : 0.0);
            EXPECT_EQ(p(k, j), expected) << k << "," << j;
        }
    EXPECT_EQ(m(0, 0), 10.0 - 1 - 2 - 3);

    const std::string dir = TOVIK_TEST_OUTPUT_DIR;
    optimizer.saveHistories(dir);
    std::ifstream ph(dir + "/parameter_history.txt");
    int w = 0, h = 0, d = 0, c = 0;
    ph >> w >> h >> d >> c;
    EXPECT_EQ(w, calls);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(c, 1);
    std::string line;
    // The >> reads stop before the header's line end, so this call only finishes that line.
    std::getline(ph, line);
    std::getline(ph, line); // parameter 0 of every evaluation
    EXPECT_EQ(line.substr(0, 6), "0 0.5 ");
    int lines = 1;
    while (std::getline(ph, line))
        ++lines;
    EXPECT_EQ(lines, 3);
    std::ifstream mh(dir + "/metric_history.txt");
    std::getline(mh, line);
    EXPECT_EQ(line, std::to_string(calls) + " 1 1 1");
    std::getline(mh, line);
    // Start: 10 - 1 - 2 - 3 = 4. With parameter 0 at 0.5 its penalty falls from 1 to 0.25, which
    // gives 4.75.
    EXPECT_EQ(line.substr(0, 7), "4 4.75 ");

    std::ostringstream summary;
    optimizer.printSummary(summary);
    EXPECT_EQ(summary.str().substr(0, 14 + std::to_string(calls).size()),
              "% iteracoes: " + std::to_string(calls) + " ");
    // The summary shows the metric with its own sign, 10, not the minimised -10.
    EXPECT_NE(summary.str().find(" / max MI: 10\n"), std::string::npos) << summary.str();

    EXPECT_THROW(optimizer.saveHistories(dir + "/no/such/folder"), std::runtime_error);
}

// An exception from the objective has to leave optimize unchanged in type. The fourth evaluation
// is recorded before it throws, so it counts: 4 at this level, and 304 with the 300 budgeted for
// level 0.
TEST(NEWUOAOptimizer, CancelPassesThroughAndKeepsEarlierFigures)
{
    RegistrationParameters params;
    params.setVerbose(false);
    NEWUOAOptimizer optimizer(2);
    optimizer.configure(params);
    optimizer.setLevel(1);
    int calls = 0;
    auto cancelling = [&](int n, const double* x) -> double {
        optimizer.recordEvaluation(std::vector<double>(x, x + n), 1.0);
        if (++calls == 4)
            throw std::runtime_error("cancel");
        return 0.0;
    };
    EXPECT_THROW(optimizer.optimize(cancelling, {1.0, 2.0}), std::runtime_error);
    EXPECT_EQ(optimizer.getCallCount(), 4);
    EXPECT_EQ(optimizer.getCallsSoFar(), 304);
    EXPECT_EQ(optimizer.getBestValue(), 0.0);
    EXPECT_EQ(optimizer.getElapsedSeconds(), 0.0);
}

TEST(NEWUOAOptimizer, VerboseCountsEveryTenthEvaluation)
{
    RegistrationParameters params; // verbose by default
    params.setMaxCallsList("25");
    NEWUOAOptimizer optimizer(2);
    optimizer.configure(params);
    optimizer.setLevel(0);
    std::ostringstream captured;
    // The old buffer must go back before captured is destroyed, or std::cout would write to a dead
    // one.
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    auto objective = [&](int n, const double* x) {
        optimizer.recordEvaluation(std::vector<double>(x, x + n), 0.0);
        return (x[0] - 0.3) * (x[0] - 0.3) * (x[0] - 0.3) * (x[0] - 0.3) + x[1] * x[1] * x[1] * x[1];
    };
    optimizer.optimize(objective, {2.0, -1.0});
    std::cout.rdbuf(old);
    const std::string text = captured.str();
    EXPECT_EQ(text.rfind("ini parms: [2][-1]\nradius: 10\nmaxcalls: 25\n", 0), 0u) << text;
    // Counts appear at 10 and 20 and no later, as the budget ends at 25.
    EXPECT_NE(text.find("\n10\n20\nparms:\n"), std::string::npos) << text;
}

} // namespace
