// Closing the main window while a large NIfTI file is read: the read stops
// at its next block, so the window goes (and with it the program, whose
// main returns once its window has closed) at once, not when the read
// would have ended; a second window made meanwhile changes nothing of it.
// Counted in the bytes the process read, which do not depend on how busy
// the machine is.
#include "ModelAcquisitionSet.h"
#include "QMainWindowTOVIK.h"
#include "niftiTestFile.h"
#include "tovikBytesRead.h"
#include "tovikRealHeadWindow.h"
#include "tovikWindowWorkplace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <memory>

namespace {

const long long megabyte = 1 << 20;

// A window reading a large NIfTI file (about 400 MB of float32 voxels,
// which the import reads twice: their range, then the samples), its output
// captured; the read is under way once 16 MB are read.
struct LargeRead {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    QString chosen;
    std::uint64_t size = 0;
    std::unique_ptr<QMainWindowTOVIK> window;
    long long before = 0;

    void start()
    {
        enterWindowWorkplace(dir.path());
        chosen = dir.filePath("large.nii");
        const float spacing[3] = {0.9f, 1.1f, 1.35f};
        size = writeLargeNifti<float>(chosen.toStdString(), 16, 500, 420, 481, spacing);
        window = tovikRealHeadWindow::show(&chosen, 1200, 900);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        before = tovikBytesRead();
        QMetaObject::invokeMethod(window.get(), "on_m_button_nifti_clicked");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return tovikBytesRead() - before >= 16 * megabyte || !window->isImporting(); }, 120000));
    }

    void finish()
    {
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        QDir::setCurrent(previous);
    }
};

bool bytesReadAreCounted()
{
    return std::filesystem::exists("/proc/self/io");
}

const char* const kNoByteCount
    = "the bytes a read takes are counted through /proc/self/io, which this system does not have";

}

TEST(MainWindowClose, ClosingDuringALargeNiftiReadStopsTheReadAtItsNextBlock)
{
    if (!bytesReadAreCounted())
        GTEST_SKIP() << kNoByteCount;
    LargeRead read;
    read.start();
    std::unique_ptr<QMainWindowTOVIK>& window = read.window;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isImporting());
    // Closed as the program's window closes: hidden, then gone (main
    // returns once its last window has closed). The read goes on while the
    // window hides; the window that goes stops it.
    QElapsedTimer clock;
    clock.start();
    const long long atClose = tovikBytesRead();
    window->close();
    const long long hidden = tovikBytesRead();
    window.reset();
    const qint64 closedMs = clock.elapsed();
    const long long after = tovikBytesRead();
    read.finish();
    std::printf("%llu bytes: %lld read before the close, %lld while the window hid, %lld while it went; gone in %lld "
                "ms\n",
                static_cast<unsigned long long>(read.size), atClose - read.before, hidden - atClose, after - hidden,
                static_cast<long long>(closedMs));

    // The read ended at its next block of about 8 MB (the limit far above
    // it), well before the import's two passes over the file were done, and
    // no study was opened.
    EXPECT_LE(after - hidden, 48 * megabyte);
    EXPECT_LT(after - read.before, static_cast<long long>(2 * read.size));
    EXPECT_LT(closedMs, 5000);
    EXPECT_TRUE(ModelAcquisitionSet::instance()->entries.empty());
}

// A second window made while the first one reads: each window's import
// reports to that window, so the first one still stops its read when it
// closes, the second one still open.
TEST(MainWindowClose, AWindowMadeDuringAnotherOnesReadLeavesThatReadToItsWindow)
{
    if (!bytesReadAreCounted())
        GTEST_SKIP() << kNoByteCount;
    LargeRead read;
    read.start();
    std::unique_ptr<QMainWindowTOVIK>& first = read.window;
    ASSERT_TRUE(first);
    std::unique_ptr<QMainWindowTOVIK> second(new QMainWindowTOVIK);
    const bool stillReading = first->isImporting();
    const long long atClose = tovikBytesRead();
    first->close();
    first.reset();
    const long long after = tovikBytesRead();
    second.reset();
    read.finish();
    if (!stillReading)
        GTEST_SKIP() << "the read ended before the second window was up: nothing to stop";
    std::printf("%llu bytes: %lld read before the close, %lld while the first window went\n",
                static_cast<unsigned long long>(read.size), atClose - read.before, after - atClose);

    // Stopped at its next block of about 8 MB (the limit far above it), not
    // read to its end.
    EXPECT_LE(after - atClose, 48 * megabyte);
    EXPECT_LT(after - read.before, static_cast<long long>(2 * read.size));
    EXPECT_TRUE(ModelAcquisitionSet::instance()->entries.empty());
}
