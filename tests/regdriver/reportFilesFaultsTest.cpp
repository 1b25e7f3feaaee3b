// The registration's output and log files under the faults POSIX makes: a
// decimal-comma locale, a read-only folder, a size limit.
#include "Metric.h"
#include "RegistrationDriver.h"
#include "syntheticHead.h"
#include "tovikPosixFileFaults.h"
#include "tovikReportFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

// Both report files are the same text under a decimal-comma locale, and a
// write that cannot finish is a warning that leaves the earlier file whole.
TEST(RegistrationReports, LocaleFreeAndNeverHalfWritten)
{
    using namespace tovikFileFaults;
    RegistrationVolume v = synthetichead::makeVolume(kDims, kSpacing);
    std::unique_ptr<std::uint16_t[]> keep(v.samples);
    // A driver after one evaluation at an awkward point, with its statistic
    // tables filled, writing into folder.
    auto makeDriver = [&](const std::string& folder) {
        RegistrationParameters p = reportParameters();
        p.setTransformNames("Rigid");
        p.setOutputFileName(folder + "/output.txt");
        p.setLogFileName(folder + "/log.txt");
        auto driver = std::make_unique<RegistrationDriver>(p);
        const double centre[3] = {20, 18, 12};
        driver->setImages(v, centre, v);
        const double x[6] = {0.25, -1.5, 0.125, 2.0, -3.0, 1.0};
        driver->evaluate(6, x);
        driver->getMetric()->computeStatistics();
        return driver;
    };
    const std::string dir = outputPath("faults");
    ::mkdir(dir.c_str(), 0777);
    std::remove((dir + "/log.txt").c_str());
    auto driver = makeDriver(dir);
    driver->writeOutput();
    driver->writeLog();
    const std::string output = readWhole(dir + "/output.txt");
    const std::string log = readWhole(dir + "/log.txt");
    ASSERT_NE(output.find("I1fR = [0."), std::string::npos) << output;
    {
        CommaLocale comma(TOVIK_TEST_OUTPUT_DIR);
        ASSERT_TRUE(comma.active());
        driver->writeOutput();
        driver->writeLog();
    }
    EXPECT_EQ(readWhole(dir + "/output.txt"), output);
    EXPECT_EQ(readWhole(dir + "/log.txt"), log + log);
    EXPECT_TRUE(driver->getWarnings().empty());

    testing::internal::CaptureStderr();
    {
        ReadOnlyFolder readOnly(dir + "/readonly", "log.txt", "earlier");
        auto locked = makeDriver(dir + "/readonly");
        locked->writeLog();
        locked->writeOutput();
        EXPECT_EQ(locked->getWarnings().size(), 2u);
    }
    EXPECT_EQ(readWhole(dir + "/readonly/log.txt"), "earlier");
    EXPECT_EQ(ReadOnlyFolder::strayNames(dir + "/readonly", "log.txt"), "");
    {
        FileSizeLimit limit(std::min(output.size(), log.size()) / 2);
        driver->writeOutput();
        driver->writeLog();
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(driver->getWarnings().size(), 2u);
    for (const std::string& warning : driver->getWarnings())
        EXPECT_NE(warning.find("File too large"), std::string::npos) << warning;
    EXPECT_EQ(readWhole(dir + "/output.txt"), output);
    EXPECT_EQ(readWhole(dir + "/log.txt"), log + log);
}
