// The parameter lists under a decimal-comma locale (built with POSIX's
// localedef where the machine has none).
#include "tovikPosixFileFaults.h"
#include "tovikRegistrationLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(tovikRegistrationLists, RealListsReadTheSameUnderADecimalCommaLocale)
{
    tovikFileFaults::CommaLocale comma(TOVIK_TEST_OUTPUT_DIR);
    ASSERT_TRUE(comma.active());
    std::vector<double> halves;
    parseDoubleList("0.5 2.25", halves);
    EXPECT_EQ(halves, (std::vector<double>{0.5, 2.25}));
}
