/*
 * Checks the text form of a tovikReformattingState on its whole path: formatted to a string,
 * parsed back under limits, saved to and read from a file, and copied to and from the values of
 * tovikControl. The fixture's temporalState(), a mode 2 state with two picked points, is the usual
 * sample, and whole states are compared by formatting both. The locale test changes settings of
 * the whole process and puts them back, and the control test first sets the points it depends on.
 */
#include "tovikControl.h"
#include "tovikReformattingStateFixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>

TEST(ReformattingStateFormat, WritesOneValuePerLineInFileOrder)
{
    tovikReformattingState automatic;
    automatic.noiseThreshold = 120;
    automatic.crCutPosition = 64;
    automatic.duraThickness = 5;
    automatic.crMode = 1;
    automatic.skipMeasuring = true;
    automatic.crDepth = 3;
    // Mode 1 writes six values and no points. Mode 2 puts one line of three coordinates per point
    // between the flag and the depth, so the depth is the last line in both.
    EXPECT_EQ(tovikFormatReformattingState(automatic), "120\n64\n5\n1\n1\n3\n");
    EXPECT_EQ(tovikFormatReformattingState(temporalState()), "20\n40\n3\n2\n0\n0.5 -0.333333 1e-05\n-0.25 0.75 1\n7\n");
}

TEST(ReformattingStateFormat, NumbersStayInTheClassicLocaleUnderADecimalCommaOne)
{
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The std::locale constructor throws for a name the system lacks, so setlocale tries it first.
    // Without the German locale the test still runs, with the C++ locale set to classic.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::locale previous = std::locale::global(german ? std::locale("de_DE.UTF-8") : std::locale::classic());
    tovikReformattingState s = temporalState();
    // Five digits are enough to bring out digit grouping: a stream that followed the German locale
    // would write 12.000, and 0,5 for the first coordinate.
    s.noiseThreshold = 12000;
    const std::string text = tovikFormatReformattingState(s);
    tovikReformattingState back;
    const auto result = tovikParseReformattingState(text, kLimits, back);
    // Both locales go back before the checks, since a failed ASSERT returns from the test at once.
    // The C locale comes second because std::locale::global may set it too.
    std::locale::global(previous);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text.substr(0, 6), "12000\n");
    EXPECT_NE(text.find("0.5 -0.333333"), std::string::npos);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_FLOAT_EQ(back.pickedPoints[0][0], 0.5f);
}

TEST(ReformattingStateParse, ReadsEveryLayoutOfTheSameValues)
{
    // Line feeds, CR LF pairs, a single line without an end, and stray blanks, tabs and empty
    // lines: line breaks count as plain white space, so the values are told apart by order alone.
    const std::string layouts[] = {
        "20\n40\n3\n2\n0\n0.5 -0.333333 1e-05\n-0.25 0.75 1\n7\n",
        "20\r\n40\r\n3\r\n2\r\n0\r\n0.5 -0.333333 1e-05\r\n-0.25 0.75 1\r\n7\r\n",
        "20 40 3 2 0 0.5 -0.333333 1e-05 -0.25 0.75 1 7",
        "  20\n\n40\t3\n2\n0\n0.5\n-0.333333\n1e-05\n-0.25 0.75 1\n7",
    };
    for (const std::string& text : layouts) {
        SCOPED_TRACE(text);
        tovikReformattingState s;
        const auto result = tovikParseReformattingState(text, kLimits, s);
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(s.noiseThreshold, 20);
        EXPECT_EQ(s.crCutPosition, 40);
        EXPECT_EQ(s.duraThickness, 3);
        EXPECT_EQ(s.crMode, 2);
        EXPECT_FALSE(s.skipMeasuring);
        EXPECT_FLOAT_EQ(s.pickedPoints[0][1], -0.333333f);
        EXPECT_FLOAT_EQ(s.pickedPoints[0][2], 1e-05f);
        EXPECT_FLOAT_EQ(s.pickedPoints[1][0], -0.25f);
        EXPECT_FLOAT_EQ(s.pickedPoints[1][2], 1.0f);
        EXPECT_EQ(s.crDepth, 7);
    }
}

TEST(ReformattingStateParse, TakesTheControlsWholeRangesAndPointsUpToTheVolumesFaces)
{
    // A volume whose y extent is 0.8 and z extent 0.5 of its x extent.
    tovikReformattingStateLimits limits{128, 40, 40, 210};
    // The faces lie at plus and minus these numbers, so y runs from -0.8 to 0.8. The first point
    // below is on the faces; 0.800003 is 0.000003 past one and is still taken.
    limits.pointExtent = {{1.0f, 0.8f, 0.5f}};
    tovikReformattingState s;
    // On the faces, and past one by the rounding of six digits.
    ASSERT_TRUE(tovikParseReformattingState("210 128 40 2 1 1 -0.8 0.5 -1 0.800003 -0.500002 40", limits, s).ok());
    EXPECT_EQ(s.noiseThreshold, 210);
    EXPECT_EQ(s.crCutPosition, 128);
    EXPECT_EQ(s.duraThickness, 40);
    EXPECT_EQ(s.crDepth, 40);
    EXPECT_FLOAT_EQ(s.pickedPoints[0][0], 1.0f);
    EXPECT_FLOAT_EQ(s.pickedPoints[0][1], -0.8f);
    // The overshoot is kept as read, not pulled back to 0.8; the float comparison is fine enough
    // to tell the two apart.
    EXPECT_FLOAT_EQ(s.pickedPoints[1][1], 0.800003f);
    // Both ends of the ranges are inclusive: the values above sit on their upper limits, these on
    // zero. The state is used again, so the zeros must replace 210 and 128.
    ASSERT_TRUE(tovikParseReformattingState("0 0 0 1 1 0", limits, s).ok());
    EXPECT_EQ(s.noiseThreshold, 0);
    EXPECT_EQ(s.crCutPosition, 0);

    // Outside the volume on its own axis, though inside [-1, 1].
    const struct {
        const char* text;
        const char* words;
    } outside[] = {
        {"1 0 0 2 1 0 0.81 0 0 0 0 0",
         "The y coordinate 0.81 of the first picked point lies outside the volume "
         "(-0.8 to 0.8 on that axis)."},
        {"1 0 0 2 1 0 0 0 0 0 -0.51 0", "The z coordinate -0.51 of the second picked point lies outside"},
    };
    for (const auto& c : outside) {
        const tovikReformattingStateResult r = tovikParseReformattingState(c.text, limits, s);
        EXPECT_EQ(r.status, tovikReformattingStateStatus::Malformed) << c.text;
        EXPECT_NE(r.message.find(c.words), std::string::npos) << r.message;
    }
}

TEST(ReformattingStateParse, RefusesWhatItCannotParseWholeAndChangesNothing)
{
    struct Case {
        const char* text;
        tovikReformattingStateStatus status;
        const char* words; // part of the message
    };
    // The mode decides how many values are needed: six in all for mode 1, twelve for mode 2. So
    // 120 64 5 1 1 3 4 has one too many, while the mode 2 row with eleven values uses six as
    // coordinates and then lacks the depth. A number must parse to its end, which rules out 64.5
    // for an integer and 3x, and 99999999999 does not fit a 32-bit int.
    const Case cases[] = {
        {"", tovikReformattingStateStatus::Empty, "empty"},
        {" \r\n\n", tovikReformattingStateStatus::Empty, "empty"},
        {"120\n64\n5\n1\n", tovikReformattingStateStatus::Malformed, "skip-measuring"},
        {"120\n64\n5\n1\n1\n", tovikReformattingStateStatus::Malformed, "peeling depth"},
        {"120\nabc\n5\n1\n1\n3\n", tovikReformattingStateStatus::Malformed, "cutting-plane"},
        {"120\n64.5\n5\n1\n1\n3\n", tovikReformattingStateStatus::Malformed, "cutting-plane"},
        {"120\n64\n5\n1\n1\n3x\n", tovikReformattingStateStatus::Malformed, "peeling depth"},
        {"99999999999 64 5 1 1 3", tovikReformattingStateStatus::Malformed, "noise threshold"},
        {"120 64 5 0 1 3", tovikReformattingStateStatus::Malformed, "mode 0"},
        {"120 64 5 3 1 3", tovikReformattingStateStatus::Malformed, "mode 3"},
        {"120 64 5 -1 1 3", tovikReformattingStateStatus::Malformed, "mode -1"},
        {"120 64 5 1 2 3", tovikReformattingStateStatus::Malformed, "skip-measuring"},
        {"120 64 5 1 1 3 4", tovikReformattingStateStatus::Malformed, "more than"},
        {"120 64 5 2 1 0.1 0.2 0.3 0.4 0.5 0.6", tovikReformattingStateStatus::Malformed, "peeling depth"},
        {"120 64 5 2 1 0.1 0.2 0.3 0.4 0.5", tovikReformattingStateStatus::Malformed, "second picked point"},
        {"120 64 5 2 1 0.1 nan 0.3 0.4 0.5 0.6 3", tovikReformattingStateStatus::Malformed, "first picked point"},
        {"120 64 5 2 1 0.1 0,2 0.3 0.4 0.5 0.6 3", tovikReformattingStateStatus::Malformed, "first picked point"},
        // A point outside the volume (kLimits: a cube, faces at -1 and 1).
        {"120 64 5 2 1 0.1 1e30 0.3 0.4 0.5 0.6 3", tovikReformattingStateStatus::Malformed,
         "The y coordinate 1e30 of the first picked point lies outside the volume (-1 to 1 on that axis)."},
        {"120 64 5 2 1 0.1 0.2 0.3 -1.01 0.5 0.6 3", tovikReformattingStateStatus::Malformed,
         "The x coordinate -1.01 of the second picked point lies outside the volume"},
        // Values the controls cannot show (kLimits: 128 slices, depth and
        // thickness up to 40, levels up to 65535).
        {"-180 64 5 1 1 3", tovikReformattingStateStatus::Malformed,
         "The noise threshold -180 lies outside 0 to 65535"},
        {"65536 64 5 1 1 3", tovikReformattingStateStatus::Malformed, "noise threshold 65536 lies outside"},
        {"120 129 5 1 1 3", tovikReformattingStateStatus::Malformed,
         "cutting-plane position 129 lies outside 0 to 128"},
        {"120 -1 5 1 1 3", tovikReformattingStateStatus::Malformed, "cutting-plane position -1"},
        {"120 64 41 1 1 3", tovikReformattingStateStatus::Malformed, "dura-mater thickness 41 lies outside 0 to 40"},
        {"120 64 -1 1 1 3", tovikReformattingStateStatus::Malformed, "dura-mater thickness -1"},
        {"120 64 5 1 1 41", tovikReformattingStateStatus::Malformed, "peeling depth 41 lies outside 0 to 40"},
        {"120 64 5 2 1 0 0 0 0 0 0 -3", tovikReformattingStateStatus::Malformed, "peeling depth -3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a filled state whose noise threshold is 20, so a parser that stored the
        // leading 120 before it met the bad value would be caught by the last check.
        tovikReformattingState s = temporalState();
        const auto result = tovikParseReformattingState(c.text, kLimits, s);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.message.find(c.words), std::string::npos) << result.message;
        EXPECT_EQ(tovikFormatReformattingState(s), tovikFormatReformattingState(temporalState()));
    }
}

TEST(ReformattingStateFile, SavedStateReadsBackAndReplacesTheEarlierFile)
{
    const std::string dir = outputDir("roundtrip");
    const std::string path = dir + "/state.txt";
    // A first save puts a file at the path, so the second has to replace one that exists, not just
    // create it.
    ASSERT_TRUE(tovikWriteReformattingStateFile(path, tovikReformattingState{}).ok());
    const auto written = tovikWriteReformattingStateFile(path, temporalState());
    ASSERT_TRUE(written.ok()) << written.message;
    EXPECT_EQ(slurp(path), tovikFormatReformattingState(temporalState()));
    tovikReformattingState back;
    ASSERT_TRUE(tovikReadReformattingStateFile(path, kLimits, back).ok());
    EXPECT_EQ(tovikFormatReformattingState(back), tovikFormatReformattingState(temporalState()));
    // Only the state file is left in the folder: no temporary beside it.
    EXPECT_EQ(tovikFileFaults::namesBeside(dir, {"state.txt"}), "");
}

TEST(ReformattingStateFile, ReportsFilesThatCannotBeOpenedOrWritten)
{
    const std::string dir = outputDir("failures");
    tovikReformattingState s;
    EXPECT_EQ(tovikReadReformattingStateFile(dir + "/missing.txt", kLimits, s).status,
              tovikReformattingStateStatus::NotOpen);
    tovikFileFaults::writeWhole(dir + "/empty.txt", "");
    EXPECT_EQ(tovikReadReformattingStateFile(dir + "/empty.txt", kLimits, s).message, "The file is empty.");

    // Saving does not create missing folders: it fails with WriteFailed, and the message names the
    // file that could not be written.
    const auto intoMissingFolder = tovikWriteReformattingStateFile(dir + "/no/such/folder/state.txt", s);
    EXPECT_EQ(intoMissingFolder.status, tovikReformattingStateStatus::WriteFailed);
    EXPECT_NE(intoMissingFolder.message.find("state.txt"), std::string::npos);
}

// Saved and read back under names with letters beyond ASCII, in a folder
// named so too.
TEST(ReformattingStateFile, NamesBeyondAsciiSaveAndReadBack)
{
    const std::string dir = outputDir("names/Ñandú 研究");
    for (const std::string name : {"José.txt", "мозг.txt", "脑.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        const auto written = tovikWriteReformattingStateFile(path, temporalState());
        ASSERT_TRUE(written.ok()) << written.message;
        EXPECT_EQ(slurp(path), tovikFormatReformattingState(temporalState()));
        tovikReformattingState back;
        const auto read = tovikReadReformattingStateFile(path, kLimits, back);
        ASSERT_TRUE(read.ok()) << read.message;
        EXPECT_EQ(tovikFormatReformattingState(back), tovikFormatReformattingState(temporalState()));
    }
    // With an empty list each name in the folder is returned, followed by a space. These three and
    // nothing more mean that the spelling survived and no temporary stayed behind.
    EXPECT_EQ(tovikFileFaults::namesBeside(dir, {}), "José.txt мозг.txt 脑.txt ");
}

TEST(ReformattingStateControl, TemporalStateReplacesThePickedPointsAutomaticKeepsThem)
{
    // One old point is set first. Appending would leave three points, so the size of two below
    // shows that the list was replaced.
    tovikControl::pickedPoints = {vmath::Vector4f(0.9f, 0.9f, 0.9f)};
    tovikApplyReformattingStateToControl(temporalState());
    ASSERT_EQ(tovikControl::pickedPoints.size(), 2u);
    EXPECT_FLOAT_EQ(tovikControl::pickedPoints[1].y, 0.75f);
    EXPECT_EQ(tovikControl::crDepth, 7);
    EXPECT_EQ(tovikFormatReformattingState(tovikReformattingStateFromControl()),
              tovikFormatReformattingState(temporalState()));

    tovikReformattingState automatic;
    // The text of a mode 1 state carries no points, so applying one changes the mode but leaves
    // the two points set above in place.
    automatic.crMode = 1;
    tovikApplyReformattingStateToControl(automatic);
    EXPECT_EQ(tovikControl::pickedPoints.size(), 2u);
    EXPECT_EQ(tovikControl::crMode, 1);
}
