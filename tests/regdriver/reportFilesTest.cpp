/*
 * Checks the report files a registration leaves behind: their layout, how they grow from run to
 * run, and what happens when they cannot be opened. The first test drives a RegistrationDriver by
 * hand and calls writeOutput itself, while the other two set both write flags and let
 * Registration::run produce the files. Files are read back as lines, matched whole where the
 * values are fixed and by prefix elsewhere.
 */
#include "Metric.h"
#include "Registration.h"
#include "RegistrationDriver.h"
#include "RegistrationParameters.h"
#include "Transform.h"
#include "syntheticHead.h"
#include "tovikReportFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    // A closing newline adds no empty line, so the count is that of the lines written. A file that
    // did not open gives an empty vector.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so empty lines are simply no match.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The output file of a rigid transform at rest between two equal grids: the
// transform's lines, the axis letters, the identity in six decimals, the
// optimizer's summary and the six statistic tables.
TEST(RegistrationReports, OutputFileLayout)
{
    RegistrationVolume v = synthetichead::makeVolume(kDims, kSpacing);
    // Owns the sample array; declared before the driver, it is freed only after the driver is
    // gone.
    std::unique_ptr<std::uint16_t[]> keep(v.samples);
    RegistrationParameters p = reportParameters();
    p.setTransformNames("Rigid");
    p.setOutputFileName(outputPath("output_layout.txt"));
    RegistrationDriver driver(p);
    const double centre[3] = {20, 18, 12};
    driver.setImages(v, centre, v);
    // Six zeros make the rigid transform the identity, which lets the matrix line be compared as
    // exact text.
    driver.getCurrentTransform()->setParameters(std::vector<double>(6, 0.0));
    std::remove(p.getOutputFileName().c_str());
    driver.writeOutput();

    const std::vector<std::string> lines = readLines(p.getOutputFileName());
    // Stops the test here on a short file, since the indexing below reaches lines[11].
    ASSERT_EQ(lines.size(), 12u);
    // The centre went in as voxel indices and is printed in millimetres: 20 becomes 30, 18 becomes
    // 21.6 and 12 becomes 24.
    EXPECT_EQ(lines[0], "cx = 30.000000; cy = 21.600000; cz = 24.000000;");
    EXPECT_EQ(lines[1], "dx = 0.000000; dy = 0.000000; dz = 0.000000;");
    EXPECT_EQ(lines[3], "floatingPermuteAxes = 'xyz'; floatingFlipAxes = '';");
    EXPECT_EQ(lines[4],
              "M_fwd = [1.000000, 0.000000, 0.000000, 0.000000; 0.000000, 1.000000, 0.000000, "
              "0.000000; 0.000000, 0.000000, 1.000000, 0.000000; 0.000000, 0.000000, 0.000000, "
              "1.000000];");
    EXPECT_TRUE(startsWith(lines[5], "% iteracoes: ")) << lines[5];
    const char* tables[] = {"I1fR = [", "I1rF = [", "I2fR = [", "I2rF = [", "I3fR = [", "I3rF = ["};
    for (int t = 0; t < 6; ++t)
        EXPECT_TRUE(startsWith(lines[size_t(6 + t)], tables[t])) << t;
    EXPECT_TRUE(driver.getWarnings().empty());
}

// The log grows by one block per run, the output file holds the last run
// only; both name the mirror axis of a floating volume stored head first.
TEST(RegistrationReports, LogAppendsOutputReplaces)
{
    RegistrationParameters p = reportParameters();
    p.setWriteLogFile(true);
    p.setWriteOutputFile(true);
    p.setLogFileName(outputPath("log.txt"));
    p.setOutputFileName(outputPath("output.txt"));
    // Must happen before the loop: a log left by an earlier session would add its blocks to the
    // count, and removing it in each run would hide the appending.
    std::remove(p.getLogFileName().c_str());
    std::remove(p.getOutputFileName().c_str());
    for (int run = 0; run < 2; ++run) {
        RegistrationVolume reference = synthetichead::makeVolume(kDims, kSpacing);
        // Mirrors the head along z, swapping 0 mm with the last slice, and offsets x by 1 mm.
        RegistrationVolume floating = synthetichead::makeVolume(kDims, kSpacing, [](const double in[3], double out[3]) {
            out[0] = in[0] + 1.0;
            out[1] = in[1];
            out[2] = (kDims[2] - 1) * kSpacing[2] - in[2];
        });
        // Points the third stored axis backwards to agree with the mirrored samples; this is what
        // yields the 'z' flip expected below.
        for (int c = 0; c < 3; ++c)
            floating.directionCosines[2][c] = c == 2 ? -1.0 : 0.0;
        double forward[16], inverse[16];
        const tovikRegistrationOutcome outcome
            = Registration().run(reference, floating, forward, inverse, nullptr, PreAlignmentOptions(), p);
        ASSERT_EQ(outcome.status, tovikRegistrationStatus::Success) << outcome.message;
        EXPECT_TRUE(outcome.warnings.empty());
    }
    int logBlocks = 0, outputBlocks = 0;
    // Each block holds one "cx = " line, so counting those counts blocks.
    for (const std::string& line : readLines(p.getLogFileName())) {
        if (startsWith(line, "cx = "))
            ++logBlocks;
        if (startsWith(line, "floatingPermuteAxes")) {
            EXPECT_EQ(line, "floatingPermuteAxes = 'xyz'; floatingFlipAxes = 'z';");
        }
        // The matrix belongs to the output file alone.
        EXPECT_FALSE(startsWith(line, "M_fwd"));
    }
    for (const std::string& line : readLines(p.getOutputFileName()))
        if (startsWith(line, "cx = "))
            ++outputBlocks;
    EXPECT_EQ(logBlocks, 2);
    EXPECT_EQ(outputBlocks, 1);
}

// Files that cannot be opened are reported, and the registration stands.
TEST(RegistrationReports, UnwritableFilesAreWarnings)
{
    RegistrationParameters p = reportParameters();
    p.setWriteLogFile(true);
    p.setWriteOutputFile(true);
    // The folder must not exist, so that opening either file fails.
    p.setLogFileName(outputPath("no_such_folder/log.txt"));
    p.setOutputFileName(outputPath("no_such_folder/output.txt"));
    RegistrationVolume reference = synthetichead::makeVolume(kDims, kSpacing);
    RegistrationVolume floating = synthetichead::makeVolume(kDims, kSpacing);
    double forward[16], inverse[16];
    testing::internal::CaptureStderr();
    const tovikRegistrationOutcome outcome
        = Registration().run(reference, floating, forward, inverse, nullptr, PreAlignmentOptions(), p);
    // Ends the capture before the checks, so a failed one cannot leave stderr redirected.
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.status, tovikRegistrationStatus::Success) << outcome.message;
    ASSERT_EQ(outcome.warnings.size(), 2u);
    EXPECT_NE(errors.find("nao foi possivel escrever " + p.getLogFileName()), std::string::npos);
    EXPECT_NE(errors.find("nao foi possivel escrever " + p.getOutputFileName()), std::string::npos);
}

} // namespace
