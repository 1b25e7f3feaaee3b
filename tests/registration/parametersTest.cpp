/*
 * Pins down how the parameter lists are read from text and what RegistrationParameters holds and
 * accepts. The list readers turn one string into integers, reals or objects and add them to the
 * caller's vector. RegistrationParameters keeps most lists as text, and checkLimits reports a
 * value out of bounds by its field name. The default values and the limits are tested against each
 * other: the defaults must pass, and one changed field must fail.
 */
#include "tovikRegistrationLists.h"
#include "RegistrationParameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Blanks, tabs and commas separate numbers, also several in a row. The first character that fits
// no number ends the list without an error and keeps what was read: "3 a 4" gives 3, and "2.5 1"
// gives 2 because reading stops at the point. A newline separates too, but a comma after it ends
// the list, so "2\n,1" gives only 2.
TEST(tovikRegistrationLists, IntegerLists)
{
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"2 1", {2, 1}}, {"2,1", {2, 1}},         {"2 , 1", {2, 1}},  {"2\t,, 1", {2, 1}}, {"", {}},
        {"   ", {}},     {"3 a 4", {3}},          {"2a 1", {2}},      {"2.5 1", {2}},      {"2\n1", {2, 1}},
        {"2\n,1", {2}},  {"300 200", {300, 200}}, {"-4 +5", {-4, 5}},
    };
    for (const auto& c : cases) {
        std::vector<int> out = {99}; // readers append
        parseIntList(c.text, out);
        // The 99 put in beforehand must survive in front, which shows that the reader does not
        // clear the vector.
        std::vector<int> expected = {99};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << "text \"" << c.text << "\"";
    }
}

// Unlike numbers, words are split at blanks but not at commas, so "Rigid,Translation" reaches the
// factory as one word.
TEST(tovikRegistrationLists, RealListsAndWords)
{
    std::vector<double> radii;
    parseDoubleList("10 2", radii);
    EXPECT_EQ(radii, (std::vector<double>{10.0, 2.0}));
    std::vector<double> small;
    parseDoubleList("1e-6", small);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_DOUBLE_EQ(small[0], 0.000001);
    std::vector<double> zeros;
    parseDoubleList("0.0 0.0 0.0 0.0 0.0 0.0", zeros);
    EXPECT_EQ(zeros, std::vector<double>(6, 0.0));

    std::vector<std::string*> words;
    // The reader stores the pointers the factory makes, and the caller owns them; hence the
    // deletes at the end.
    auto factory = [](const std::string& w) { return new std::string(w); };
    parseObjectList("TranslationAndAxialRotation Rigid", words, factory);
    // A second call adds to the same vector: two words and then one make three.
    parseObjectList("Rigid,Translation", words, factory);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(*words[0], "TranslationAndAxialRotation");
    EXPECT_EQ(*words[1], "Rigid");
    EXPECT_EQ(*words[2], "Rigid,Translation");
    for (auto* w : words)
        delete w;
}

// A changed default changes every run that does not set the value, so each is spelled out here.
TEST(RegistrationParameters, DefaultsAreTheBuiltInConfiguration)
{
    RegistrationParameters p;
    EXPECT_EQ(p.getFloatingLevelFactors(), "2 1");
    EXPECT_EQ(p.getReferenceLevelFactors(), "2 1");
    EXPECT_EQ(p.getTransformNames(), "TranslationAndAxialRotation Rigid");
    EXPECT_EQ(p.getOptimizerName(), "newuoa");
    EXPECT_EQ(p.getFinalRadius(), 1e-6);
    EXPECT_EQ(p.getStartRadii(), "10 2");
    // This getter returns parsed numbers, although setMaxCallsList takes text; the level factors
    // and start radii come back as text.
    EXPECT_EQ(p.getMaxCallsList(), (std::vector<int>{300, 200}));
    EXPECT_EQ(p.getInitialParameters(), "0.0 0.0 0.0 0.0 0.0 0.0");
    EXPECT_EQ(p.getMetricName(), "MI");
    EXPECT_EQ(p.getInterpolationName(), "PVI");
    EXPECT_EQ(p.getReferenceBins(), 256);
    EXPECT_EQ(p.getFloatingBins(), 256);
    EXPECT_EQ(p.getSamplingFactor(), 0.9);
    EXPECT_EQ(p.getThreadCount(), 12);
    EXPECT_FALSE(p.getGradientWeighting());
    EXPECT_EQ(p.getGradientFilter(), "gaussian");
    EXPECT_EQ(p.getGradientSigma(), 3.0);
    EXPECT_TRUE(p.getStatisticsAfterRun());
    EXPECT_EQ(p.getLogFileName(), "log.txt");
    EXPECT_EQ(p.getOutputFileName(), "output.txt");
    EXPECT_EQ(p.getReservedTextC(), "checkerboard");
    EXPECT_FALSE(p.getWriteOutputFile());
    EXPECT_FALSE(p.getWriteLogFile());
    EXPECT_FALSE(p.getSaveHistoryFiles());
    EXPECT_TRUE(p.getCentroidAlignment());
    EXPECT_TRUE(p.getReservedFlagA());
    EXPECT_FALSE(p.getReservedFlagB());
    EXPECT_FALSE(p.getReservedFlagC());
    EXPECT_TRUE(p.getReservedFlagD());
    EXPECT_TRUE(p.getVerbose());
    EXPECT_EQ(p.checkLimits(), "");
}

// Each case breaks one field and looks for that field's name within the message, so the rest of
// the wording may change. Among the breaches are a zero factor, a negative radius, three initial
// parameters where the default has six, and one call budget beside the two default levels.
TEST(RegistrationParameters, LimitsNameTheBreach)
{
    const struct {
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(RegistrationParameters&);
        const char* breach;
    } cases[] = {
        {[](RegistrationParameters& p) { p.setFloatingLevelFactors(""); }, "floatingLevelFactors"},
        {[](RegistrationParameters& p) { p.setReferenceLevelFactors("2 0"); }, "referenceLevelFactors"},
        {[](RegistrationParameters& p) { p.setTransformNames("  "); }, "transformNames"},
        {[](RegistrationParameters& p) { p.setMaxCallsList("300"); }, "maxCallsList"},
        {[](RegistrationParameters& p) { p.setStartRadii("10 -2"); }, "startRadii"},
        {[](RegistrationParameters& p) { p.setInitialParameters("1 2 3"); }, "initialParameters"},
        {[](RegistrationParameters& p) { p.setThreadCount(0); }, "threadCount"},
    };
    for (const auto& c : cases) {
        // A fresh object per case keeps one breach from hiding behind the one before.
        RegistrationParameters p;
        c.change(p);
        EXPECT_NE(p.checkLimits().find(c.breach), std::string::npos) << c.breach;
    }
}

} // namespace
