#include "tovikTransferCurves.h"

#include <gtest/gtest.h>

namespace {

tovikTransferCurves sentinel()
{
    tovikTransferCurves c;
    c.channels[0] = {QPointF(0.5, 0.5)};
    return c;
}

} // namespace

TEST(TransferCurves, ParsesFourBlocksAndCrlf)
{
    const QByteArray lf = "2\n0 1\n0.3 0.8\n1\n0.5 0.25\n0\n3\n0 1\n0.5 0.5\n1 0\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    for (const QByteArray& text : {lf, crlf}) {
        tovikTransferCurves curves;
        ASSERT_EQ(tovikParseTransferText(text, curves), QString());
        ASSERT_EQ(curves.channels[0].size(), 2);
        EXPECT_FLOAT_EQ(curves.channels[0][1].x(), 0.3f);
        EXPECT_FLOAT_EQ(curves.channels[0][1].y(), 0.8f);
        ASSERT_EQ(curves.channels[1].size(), 1);
        EXPECT_FLOAT_EQ(curves.channels[1][0].y(), 0.25f);
        EXPECT_TRUE(curves.channels[2].isEmpty()); // a count of 0 is an empty channel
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
    const Case cases[] = {
        {"empty", "", "no curves"},
        {"negative count", "-2\n0 1\n1 0\n0\n0\n0\n", "-2 points"},
        {"huge count", "2000000000\n0 1\n", "2000000000 points"},
        {"letters as count", "two\n0 1\n1 0\n0\n0\n0\n", "\"two\""},
        {"letters as coordinate", "2\n0 1\nx 0\n0\n0\n0\n", "line 3"},
        {"not finite", "1\nnan 1\n0\n0\n0\n", "\"nan\""},
        {"missing block", "2\n0 1\n1 0\n0\n0\n", "before the alpha block"},
        {"short block", "2\n0 1\n1 0\n0\n0\n3\n0 1\n1\n", "announces 3 points"},
        {"text after the blocks", "0\n0\n0\n0\n7\n", "after the alpha block"},
        {"count with a fraction", "2.5\n0 1\n1 0\n0\n0\n0\n", "\"2.5\""},
    };
    for (const Case& c : cases) {
        tovikTransferCurves curves = sentinel();
        const QString error = tovikParseTransferText(c.text, curves);
        EXPECT_TRUE(error.contains(c.says)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(curves.channels, sentinel().channels) << c.name;
    }
}

TEST(TransferCurves, FormatReadsBackToSixSignificantDigits)
{
    tovikTransferCurves curves;
    curves.channels[0] = {QPointF(0, 1), QPointF(1.0 / 3, 0.25), QPointF(1, 0)};
    curves.channels[1] = {QPointF(0.941176470588, 0.5)};
    curves.channels[3] = {QPointF(0, 1), QPointF(1, 0)};
    const QByteArray text = tovikFormatTransferText(curves);
    EXPECT_EQ(text, "3\n0 1\n0.333333 0.25\n1 0\n1\n0.941176 0.5\n0\n2\n0 1\n1 0\n");

    tovikTransferCurves back;
    ASSERT_EQ(tovikParseTransferText(text, back), QString());
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(back.channels[c].size(), curves.channels[c].size());
        for (int i = 0; i < back.channels[c].size(); ++i) {
            EXPECT_NEAR(back.channels[c][i].x(), curves.channels[c][i].x(), 1e-6);
            EXPECT_NEAR(back.channels[c][i].y(), curves.channels[c][i].y(), 1e-6);
        }
    }
}
