#ifndef TOVIKREALHEADWINDOW_H
#define TOVIKREALHEADWINDOW_H

// A window test on the real head: its working folder, the head unpacked
// into it as "ch2.nii" (the NIfTI import does not read gzip) beside a
// start-up state file that skips the start-up window and the loading hint,
// and the main window shown with a file chooser that answers what the test
// chose.

#include "QMainWindowTOVIK.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <memory>

namespace tovikRealHeadWindow {

const char* const kPackedHead = "/usr/share/mricron/templates/ch2.nii.gz";

// Makes folder the working folder (the one before goes to *previous) and
// fills it; the unpacked head's path, or an empty text when the folder could
// not be filled.
inline QString enterFolder(const QString& folder, QString* previous)
{
    *previous = QDir::currentPath();
    QDir::setCurrent(folder);
    QFile state(QDir(folder).filePath("state_splash.txt"));
    if (!state.open(QIODevice::WriteOnly) || state.write("1\n1") != 3)
        return QString();
    state.close();
    const QString head = QDir(folder).filePath("ch2.nii");
    QProcess gunzip;
    gunzip.setStandardOutputFile(head);
    gunzip.start("gzip", {"-dc", kPackedHead});
    if (!gunzip.waitForFinished(30000) || gunzip.exitCode() != 0)
        return QString();
    return head;
}

// The window at the given size, its start-up messages kept off the test's
// output, its file dialogs answered by *chosen.
inline std::unique_ptr<QMainWindowTOVIK> show(const QString* chosen, int width, int height)
{
    testing::internal::CaptureStdout();
    std::unique_ptr<QMainWindowTOVIK> window(new QMainWindowTOVIK);
    testing::internal::GetCapturedStdout();
    window->readSplashState(); // the loading hint stays off
    window->setFileChooser([chosen](const QString&, const QString&) { return *chosen; });
    window->resize(width, height);
    window->show();
    return window;
}

} // namespace tovikRealHeadWindow

#endif
