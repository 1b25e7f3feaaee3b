/*
 * Checks the text form of four transfer curves in both directions, parsing and formatting, and
 * then saving it to a file. The text is four blocks in the order red, green, blue, alpha, each a
 * count line followed by that many "x y" lines. Parsing returns an error text that is empty on
 * success and fills the curves passed in; the refusal cases pass in a known value to show that a
 * failed parse changes nothing.
 */
#include "tovikTransferCurves.h"

#include "tovikPosixFileFaults.h"

#include <gtest/gtest.h>

namespace {

// A one-point curve is something the parser refuses, so no successful parse could leave this value
// behind by chance.
tovikTransferCurves sentinel()
{
    tovikTransferCurves c;
    c.channels[0] = {QPointF(0.5, 0.5)};
    return c;
}

} // namespace

TEST(TransferCurves, ParsesFourBlocksAndCrlf)
{
    const QByteArray lf = "2\n0 1\n0.3 0.8\n2\n0.5 0.25\n1 1\n2\n0 0\n0 0\n3\n0 1\n0.5 0.5\n1 0\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    // The same expectations hold for both line endings, so a trailing carriage return must not
    // become part of a number or a count.
    for (const QByteArray& text : {lf, crlf}) {
        tovikTransferCurves curves;
        ASSERT_EQ(tovikParseTransferText(text, curves), QString());
        ASSERT_EQ(curves.channels[0].size(), 2);
        EXPECT_FLOAT_EQ(curves.channels[0][1].x(), 0.3f);
        EXPECT_FLOAT_EQ(curves.channels[0][1].y(), 0.8f);
        ASSERT_EQ(curves.channels[1].size(), 2);
        EXPECT_FLOAT_EQ(curves.channels[1][0].y(), 0.25f);
        // Two equal points in one block are valid input, and both are kept.
        EXPECT_EQ(curves.channels[2][1], QPointF(0, 0));
        ASSERT_EQ(curves.channels[3].size(), 3);
        EXPECT_EQ(curves.channels[3][2], QPointF(1, 0));
    }
}

TEST(TransferCurves, MalformedTextIsRefusedAndLeavesCurvesAlone)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* says;
    };
    // A whole block of two points, to fill the places a case leaves alone.
    const QByteArray b = "2\n0 1\n1 0\n";
    const Case cases[] = {
        {"empty", "", "no curves"},
        {"negative count", "-2\n0 1\n1 0\n" + b + b + b, "-2 points"},
        {"huge count", "2000000000\n0 1\n", "2000000000 points"},
        {"letters as count", "two\n0 1\n1 0\n" + b + b + b, "\"two\""},
        {"letters as coordinate", "2\n0 1\nx 0\n" + b + b + b, "line 3"},
        {"not finite", "2\nnan 1\n1 0\n" + b + b + b, "\"nan\""},
        {"missing block", b + b + b, "before the alpha block"},
        {"short block", b + b + b + "3\n0 1\n1\n", "announces 3 points"},
        {"text after the blocks", b + b + b + b + "7\n", "line 13: unexpected \"7\" after the alpha block"},
        {"count with a fraction", "2.5\n0 1\n1 0\n" + b + b + b, "\"2.5\""},
        // Curves without points are zero everywhere: every voxel invisible.
        {"four empty blocks", "0\n0\n0\n0\n", "line 1: the red block announces 0 points (a curve has 2 to 4096)"},
        {"one point", b + "1\n0.5 0.5\n" + b + b, "line 4: the green block announces 1 points (a curve has 2 to 4096)"},
        {"empty alpha", b + b + b + "0\n", "the alpha block announces 0 points"},
    };
    for (const Case& c : cases) {
        tovikTransferCurves curves = sentinel();
        const QString error = tovikParseTransferText(c.text, curves);
        EXPECT_TRUE(error.contains(c.says)) << c.name << ": " << error.toStdString();
        // In "missing block" three valid blocks come before the error, so the parser must not hand
        // over channels one by one as it reads them.
        EXPECT_EQ(curves.channels, sentinel().channels) << c.name;
    }
}

TEST(TransferCurves, FormatReadsBackToSixSignificantDigits)
{
    tovikTransferCurves curves;
    curves.channels[0] = {QPointF(0, 1), QPointF(1.0 / 3, 0.25), QPointF(1, 0)};
    curves.channels[1] = {QPointF(0.941176470588, 0.5), QPointF(1, 0)};
    curves.channels[2] = {QPointF(0, 0), QPointF(1, 1)};
    curves.channels[3] = {QPointF(0, 1), QPointF(1, 0)};
    const QByteArray text = tovikFormatTransferText(curves);
    EXPECT_EQ(text, "3\n0 1\n0.333333 0.25\n1 0\n2\n0.941176 0.5\n1 0\n2\n0 0\n1 1\n2\n0 1\n1 0\n");

    tovikTransferCurves back;
    ASSERT_EQ(tovikParseTransferText(text, back), QString());
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(back.channels[c].size(), curves.channels[c].size());
        for (int i = 0; i < back.channels[c].size(); ++i) {
            // Six significant digits put a value between 0 and 1 off by at most 0.0000005: 1/3
            // comes back as 0.333333, about 0.0000003 too low. Exact equality would fail here.
            EXPECT_NEAR(back.channels[c][i].x(), curves.channels[c][i].x(), 1e-6);
            EXPECT_NEAR(back.channels[c][i].y(), curves.channels[c][i].y(), 1e-6);
        }
    }
}

TEST(TransferCurves, SavesThroughLinksAndRefusesProtectedFiles)
{
    const std::string dir = std::string(TOVIK_TEST_OUTPUT_DIR) + "/tff-save-rule";
    ::mkdir(TOVIK_TEST_OUTPUT_DIR, 0777);
    // The rule check calls the writer with paths of its own choosing and returns a description of
    // what went wrong, so the empty string means success. The writer likewise returns its error
    // text, empty when the save worked.
    EXPECT_EQ(tovikFileFaults::checkSaveRule(
                  dir, ".tff",
                  [](const std::string& path) {
                      return tovikSaveTransferText(QString::fromStdString(path), sentinel()).toStdString();
                  }),
              "");
}
