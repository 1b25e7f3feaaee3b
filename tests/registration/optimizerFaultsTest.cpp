// The optimizer's history files under the faults POSIX makes: a
// decimal-comma locale, a read-only folder, a size limit.
#include "NEWUOAOptimizer.h"
#include "RegistrationParameters.h"
#include "tovikPosixFileFaults.h"
#include "tovikRecordingObjective.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

TEST(NEWUOAOptimizer, HistoriesAreLocaleFreeAndNeverHalfWritten)
{
    NEWUOAOptimizer optimizer(3);
    RecordingObjective objective{optimizer};
    searchThreeParameters(optimizer, objective);
    const std::string dir = std::string(TOVIK_TEST_OUTPUT_DIR) + "/histories-faults";
    ::mkdir(dir.c_str(), 0777);
    optimizer.saveHistories(dir);

    // The same text under a decimal-comma locale; a write that cannot finish
    // throws and leaves the earlier files as they were.
    using namespace tovikFileFaults;
    const std::string expected = readWhole(dir + "/parameter_history.txt");
    const std::string comma = dir + "/histories-comma";
    ::mkdir(comma.c_str(), 0777);
    {
        CommaLocale locale(dir);
        ASSERT_TRUE(locale.active());
        optimizer.saveHistories(comma);
    }
    EXPECT_EQ(readWhole(comma + "/parameter_history.txt"), expected);
    EXPECT_EQ(readWhole(comma + "/metric_history.txt"), readWhole(dir + "/metric_history.txt"));
    {
        ReadOnlyFolder readOnly(dir + "/histories-readonly", "parameter_history.txt", "earlier");
        EXPECT_THROW(optimizer.saveHistories(dir + "/histories-readonly"), std::runtime_error);
    }
    EXPECT_EQ(readWhole(dir + "/histories-readonly/parameter_history.txt"), "earlier");
    {
        FileSizeLimit limit(expected.size() / 2);
        EXPECT_THROW(optimizer.saveHistories(comma), std::runtime_error);
    }
    EXPECT_EQ(readWhole(comma + "/parameter_history.txt"), expected);
    EXPECT_EQ(ReadOnlyFolder::strayNames(comma, "parameter_history.txt"), "metric_history.txt ");
}
