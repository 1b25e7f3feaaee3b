// Opening a DICOM folder when memory runs out: the window, in a child
// process of its own (tovik_low_memory_open), opens the real head under an
// address-space limit set once it is up. Twenty limits spread from a few
// megabytes to about what the open takes make the allocations fail at
// every stage of it (the import, the study's set-up, the tab and its views,
// the texture uploads): each try ends with the study open or with an
// "Alert" that says the memory ran out and draws; none aborts.
#include "tovikMniHeadSeries.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Outcome {
    bool crashed = false;
    int exitCode = 0;
    std::string line; // the child's report
    std::string errors;
};

Outcome openUnderLimit(const QString& folder, long headroomMB)
{
    QProcess child;
    child.start(TOVIK_LOW_MEMORY_OPEN, {folder, QString::number(headroomMB)});
    Outcome outcome;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        outcome.crashed = true;
        outcome.line = "hung";
        return outcome;
    }
    outcome.crashed = child.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = child.exitCode();
    // The program's own output, then the child's report.
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const int at = out.lastIndexOf("\nreport: ");
    outcome.line = at < 0 ? "no report" : out.mid(at + 9).trimmed().toStdString();
    outcome.errors = QString::fromUtf8(child.readAllStandardError()).right(2000).toStdString();
    return outcome;
}

} // namespace

TEST(MainWindowLowMemory, OpeningAFolderWhenMemoryRunsOutEndsInADrawnAlertNeverAnAbort)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("head");
    ASSERT_TRUE(QDir().mkpath(folder));
    tovikMniSeriesOptions options;
    writeMniSeries(loadMniHead(), folder.toStdString(), options);

    // What the open takes with no limit.
    const Outcome free = openUnderLimit(folder, 0);
    ASSERT_FALSE(free.crashed) << free.errors;
    ASSERT_EQ(free.line.rfind("opened ", 0), 0u) << free.line << "\n" << free.errors;
    const long needed = std::stol(free.line.substr(7));
    ASSERT_GT(needed, 20) << "MB";

    // From a few megabytes to well past what the open took.
    int alerts = 0;
    for (int k = 0; k < 20; ++k) {
        const long headroom = 4 + (needed + 60) * k / 20;
        SCOPED_TRACE("headroom " + std::to_string(headroom) + " MB of " + std::to_string(needed));
        const Outcome o = openUnderLimit(folder, headroom);
        EXPECT_FALSE(o.crashed) << o.line << "\n" << o.errors;
        EXPECT_EQ(o.exitCode, 0) << o.errors;
        EXPECT_EQ(o.errors.find("terminate called"), std::string::npos) << o.errors;
        const bool drawnAlert = o.line.rfind("alert-drawn ", 0) == 0;
        EXPECT_TRUE(drawnAlert || o.line.rfind("opened ", 0) == 0) << o.line << "\n" << o.errors;
        alerts += drawnAlert;
    }
    // The limits did reach the open.
    EXPECT_GE(alerts, 3);
}
