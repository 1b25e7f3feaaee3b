// A NIfTI read stopped through the progress receiver, the way the main
// window stops it when it closes during the read: large files (the float
// one about 400 MB) read on a thread of their own, the stop asked for once
// the read is under way. What shows the stop works is counted in bytes
// (what the process read after the request), not in seconds: a full read
// of these files takes twelve blocks or more.
#include "NiftiFileLoader3DAcquisition.h"
#include "niftiTestFile.h"
#include "tovikBytesRead.h"
#include "tovikAcquisition.h"
#include "tovikImportProgress.h"
#include "tovikPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::uint64_t kMegabyte = std::uint64_t(1) << 20;

// Open descriptors of this process (Linux), -1 elsewhere.
long openDescriptors()
{
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/self/fd", error);
    if (error)
        return -1;
    long count = 0;
    for (const auto& entry : entries) {
        (void)entry;
        ++count;
    }
    return count;
}

// Bytes the allocator has handed out and not had back, -1 where it tells no
// count.
long long heldBytes()
{
    return tovikPlatform::heldHeapBytes().value_or(-1);
}

// A folder of its own under the system's temporary folder, removed with what
// it holds when the test ends.
struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder()
    {
        std::random_device random;
        path = std::filesystem::temp_directory_path() / ("tovik-nifti-stop-" + std::to_string(random()));
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The receiver the window would install, with the test in control: the
// read's `heldAt`-th report waits until the test asks for the stop (the read
// is then under way, some blocks read), and every report after the request
// throws, as the window's receiver throws once it closes.
struct HeldReceiver {
    explicit HeldReceiver(int heldAt) : heldAt(heldAt) { }

    void report()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++reports;
        if (stopAsked)
            throw std::runtime_error("The window was closed while the volume was read.");
        if (reports == heldAt) {
            underWay = true;
            changed.notify_all();
            changed.wait(lock, [this] { return stopAsked; });
        }
    }

    const int heldAt;
    std::mutex mutex;
    std::condition_variable changed;
    int reports = 0;
    bool underWay = false;
    bool stopAsked = false;
    bool ended = false;
};

} // namespace

TEST(NiftiFileLoaderStop, AStopAskedForDuringTheReadEndsItAtTheNextBlock)
{
    if (!std::filesystem::exists("/proc/self/io"))
        GTEST_SKIP() << "the bytes a read takes are counted through /proc/self/io, which this system does not have";
    struct Case {
        const char* name;
        int datatype;
        int nx, ny, nz;
        float spacing[3];
    };
    // The float file is read twice (the range of its values, then the
    // samples); the 16-bit one into the sample block, converted there; the
    // 8-bit one once, slab by slab.
    const Case cases[] = {
        {"float32", 16, 500, 420, 481, {0.9f, 1.1f, 1.35f}},
        {"int16", 4, 450, 380, 300, {1.2f, 0.8f, 2.5f}},
        {"uint8", 2, 520, 450, 430, {0.7f, 0.95f, 1.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string path = (folder.path / (std::string(c.name) + ".nii")).string();
        const std::uint64_t size = c.datatype == 16
            ? writeLargeNifti<float>(path, c.datatype, c.nx, c.ny, c.nz, c.spacing)
            : c.datatype == 4 ? writeLargeNifti<std::int16_t>(path, c.datatype, c.nx, c.ny, c.nz, c.spacing)
                              : writeLargeNifti<std::uint8_t>(path, c.datatype, c.nx, c.ny, c.nz, c.spacing);
        const long descriptorsBefore = openDescriptors();
        const long long heldBefore = heldBytes();
        const long long readBefore = tovikBytesRead();

        // Held at the read's third report: two blocks read.
        HeldReceiver receiver(3);
        std::unique_ptr<tovikAcquisition> volume;
        std::string outcome = "no end";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::thread read([&]() {
            try {
                NiftiFileLoader3DAcquisition loader([&receiver](const std::string&, float) { receiver.report(); });
                volume.reset(loader.loadImage(path));
                outcome = "volume";
            } catch (const std::runtime_error& error) {
                outcome = error.what();
            }
            std::lock_guard<std::mutex> lock(receiver.mutex);
            receiver.ended = true;
            receiver.changed.notify_all();
        });
        long long readAtRequest = 0;
        std::chrono::steady_clock::time_point asked;
        bool endedInTime = false;
        {
            std::unique_lock<std::mutex> lock(receiver.mutex);
            receiver.changed.wait_for(lock, std::chrono::seconds(120),
                                      [&receiver] { return receiver.underWay || receiver.ended; });
            EXPECT_TRUE(receiver.underWay) << "the read made no report before it ended";
            readAtRequest = tovikBytesRead();
            asked = std::chrono::steady_clock::now();
            receiver.stopAsked = true;
            receiver.changed.notify_all();
            endedInTime
                = receiver.changed.wait_for(lock, std::chrono::seconds(30), [&receiver] { return receiver.ended; });
        }
        const double secondsToEnd = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        read.join();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        const long long readAfter = tovikBytesRead();
        std::printf("%-8s %llu bytes: %lld read in all, %lld after the request, ended %.3f s after it\n", c.name,
                    static_cast<unsigned long long>(size), readAfter - readBefore, readAfter - readAtRequest,
                    secondsToEnd);

        // Ended by the stop, with what the receiver threw as it was thrown,
        // and no volume.
        EXPECT_TRUE(endedInTime);
        EXPECT_LT(secondsToEnd, 5.0);
        EXPECT_EQ(outcome, "The window was closed while the volume was read.");
        EXPECT_FALSE(volume);
        // After the request one block of about 8 MB at most was read (the
        // one under way), of a file of 100 to 400 MB; in all about three
        // blocks, far from the whole file.
        const long long afterRequest = readAfter - readAtRequest;
        EXPECT_LE(afterRequest, static_cast<long long>(16 * kMegabyte)) << afterRequest << " bytes after the request";
        EXPECT_LT(readAfter - readBefore, static_cast<long long>(size / 3))
            << readAfter - readBefore << " bytes of " << size << " read";
        // Nothing left behind: the file closed, the sample block (some
        // hundred megabytes) and the slab given back.
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
        if (heldBefore >= 0) {
            EXPECT_LT(heldBytes() - heldBefore, static_cast<long long>(kMegabyte));
        }
    }
}

TEST(NiftiFileLoaderStop, ProgressRisesFromNoneToAllAndTheFileStillImportsWhole)
{
    // A read that is not stopped: its reports rise from 0 to 1, and the
    // volume is the one a read without a receiver makes.
    TemporaryFolder folder;
    const float spacing[3] = {0.9f, 1.1f, 1.35f};
    const std::string path = (folder.path / "float.nii").string();
    writeLargeNifti<float>(path, 16, 300, 200, 90, spacing);
    std::vector<float> values;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::unique_ptr<tovikAcquisition> reported(NiftiFileLoader3DAcquisition([&values](const std::string&, float value) {
                                                   values.push_back(value);
                                               }).loadImage(path));
    std::unique_ptr<tovikAcquisition> plain(NiftiFileLoader3DAcquisition().loadImage(path));
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reported);
    ASSERT_TRUE(plain);
    ASSERT_EQ(reported->getDataSize(), plain->getDataSize());
    EXPECT_EQ(std::memcmp(reported->getData(), plain->getData(), plain->getDataSize()), 0);
    // 21.6 MB read twice: several blocks.
    ASSERT_GE(values.size(), 5u);
    EXPECT_EQ(values.front(), 0.0f);
    EXPECT_EQ(values.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}
