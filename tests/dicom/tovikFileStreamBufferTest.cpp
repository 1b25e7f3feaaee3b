// The block-reading file stream of the header walks: every read and seek
// gives what the same calls give on the file's bytes in memory, across
// block boundaries, at the end and beyond it.
#include "DicomFileLoader3DAcquisition.h"
#include "NiftiReader.h"
#include "tovikDicomFileCheck.h"
#include "tovikDicomFixture.h"
#include "tovikFileStreamBuffer.h"
#include "tovikMemoryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <istream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
std::string writeBytes(const std::string& folder, const std::string& name, const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// What a stream gives for one step: the bytes read (or the position told)
// and whether the stream is still good.
struct Step {
    std::string got;
    bool good;
};

template <typename Act> std::vector<Step> run(std::istream& stream, const Act& act)
{
    std::vector<Step> steps;
    act(stream, steps);
    return steps;
}
} // namespace

TEST(FileStreamBuffer, ReadsAndSeeksLikeTheBytesInMemory)
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    const std::string path = writeBytes(makeFixtureFolder("file_stream"), "bytes.bin", bytes);

    // Reads of 0 to 40 bytes and seeks of every kind; a block of 7 bytes
    // puts a boundary inside most of them.
    auto act = [](std::istream& stream, std::vector<Step>& steps) {
        auto read = [&](std::size_t count) {
            std::string got(count, '\0');
            stream.read(&got[0], static_cast<std::streamsize>(count));
            got.resize(static_cast<std::size_t>(stream.gcount()));
            steps.push_back({got, bool(stream)});
        };
        auto tell = [&] { steps.push_back({std::to_string(static_cast<long long>(stream.tellg())), bool(stream)}); };
        read(132);
        tell();
        stream.seekg(0);
        read(6);
        stream.seekg(3, std::ios::cur);
        read(40);
        stream.seekg(-20, std::ios::cur);
        read(5);
        tell();
        stream.seekg(500);
        read(1);
        stream.seekg(496);
        read(13);
        stream.seekg(-10, std::ios::end);
        read(4);
        tell();
        stream.seekg(0, std::ios::end);
        tell();
        read(3); // at the end: nothing, and the stream fails
        stream.clear();
        stream.seekg(995);
        read(20); // runs past the end
        stream.clear();
        stream.seekg(2000);
        read(1); // beyond the end
        stream.clear();
        stream.seekg(10);
        read(0);
        read(7);
    };
    tovikMemoryStreamBuffer memory(bytes.data(), bytes.size());
    std::istream inMemory(&memory);
    const std::vector<Step> expected = run(inMemory, act);
    for (const std::size_t block : {std::size_t(7), std::size_t(64), std::size_t(16) << 10}) {
        SCOPED_TRACE("block of " + std::to_string(block) + " bytes");
        tovikFileStreamBuffer file(path, block);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(file.size(), bytes.size());
        std::istream fromFile(&file);
        const std::vector<Step> got = run(fromFile, act);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].got, expected[i].got) << "step " << i;
            EXPECT_EQ(got[i].good, expected[i].good) << "step " << i;
        }
    }
}

TEST(FileStreamBuffer, WholeFileReadsRefuseWhatTheImportCannotTake)
{
    const std::string folder = makeFixtureFolder("whole_file");
    const std::string bytes(300, 'x');
    std::unique_ptr<char[]> read;
    std::size_t size = 0;
    std::string problem;
    ASSERT_TRUE(tovikReadWholeFile(writeBytes(folder, "whole.bin", bytes), 1000, read, size, problem));
    EXPECT_EQ(std::string(read.get(), size), bytes);

    struct Case {
        std::string path;
        std::uint64_t maxBytes;
        const char* problem;
    };
    const Case cases[] = {
        {folder + "/missing.bin", 1000, "the file does not exist"},
        {folder, 1000, "not a regular file but a folder"},
        {writeBytes(folder, "empty.bin", ""), 1000, "an empty file"},
        {writeBytes(folder, "large.bin", bytes), 299, "a file larger than any volume the import takes"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(tovikReadWholeFile(c.path, c.maxBytes, read, size, problem)) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
        EXPECT_EQ(size, 0u) << c.path;
    }
    tovikFileStreamBuffer missing(folder + "/missing.bin");
    EXPECT_FALSE(missing.isOpen());
}

// A path swapped for a FIFO (after a folder was listed, or chosen by the
// user) is refused at once by every reader of the import: a plain open would
// wait for a writer that never comes.
TEST(FileStreamBuffer, AFifoIsRefusedWithoutWaiting)
{
    const std::string fifo = makeFixtureFolder("fifo") + "/slice.dcm";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* reader;
        std::function<std::string()> read; // the refusal's text
    };
    const Case cases[] = {
        {"whole file",
         [&fifo] {
             std::unique_ptr<char[]> bytes;
             std::size_t size = 0;
             std::string problem;
             EXPECT_FALSE(tovikReadWholeFile(fifo, 1000, bytes, size, problem));
             return problem;
         }},
        {"header walk", [&fifo] { return checkDicomHeader(fifo).problem; }},
        {"NIfTI header",
         [&fifo] {
             NiftiReader reader;
             EXPECT_FALSE(reader.readHeader(fifo));
             return reader.failureReason;
         }},
        {"DICOM file import",
         [&fifo] {
             try {
                 DicomFileLoader3DAcquisition(fifo).loadImage();
             } catch (const std::runtime_error& e) {
                 return std::string(e.what());
             }
             return std::string("accepted");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        auto result = std::make_shared<std::promise<std::string>>();
        std::future<std::string> refusal = result->get_future();
        std::thread([result, &c] { result->set_value(c.read()); }).detach();
        if (refusal.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting on the FIFO";
            // A writer lets the blocked open return, so the test can end.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            refusal.wait();
            ::close(writer);
            continue;
        }
        EXPECT_NE(refusal.get().find("not a regular file but a named pipe (FIFO)"), std::string::npos) << c.reader;
    }
    ::unlink(fifo.c_str());
}
