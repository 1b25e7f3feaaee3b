// Folders of the real head written as a DICOM series, each with one fault a
// scanner, a copy or a hand can leave: the import refuses each one with a
// text that names the files and says what is wrong, rather than loading a
// volume whose geometry or values it made up.
#include "tovikAcquisition.h"
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"
#include "tovikMniHeadSeries.h"

#include <gdcmReader.h>
#include <gdcmWriter.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Replaces (or adds) a decimal-string element of `file`.
void setDecimal(const std::string& file, const gdcm::Tag& tag, std::string text)
{
    gdcm::Reader reader;
    reader.SetFileName(file.c_str());
    ASSERT_TRUE(reader.Read()) << file;
    if (text.size() % 2 != 0)
        text += ' ';
    gdcm::DataElement element(tag);
    element.SetVR(gdcm::VR::DS);
    element.SetByteValue(text.data(), static_cast<std::uint32_t>(text.size()));
    reader.GetFile().GetDataSet().Replace(element);
    gdcm::Writer writer;
    writer.SetFile(reader.GetFile());
    writer.SetFileName(file.c_str());
    ASSERT_TRUE(writer.Write()) << file;
}

// The VR of `file`'s Pixel Data made unknown: its header walk fails after
// the Series Instance UID was read.
void damagePixelDataVR(const std::string& file)
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = bytes.find(std::string("\xe0\x7f\x10\x00", 4));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.substr(at + 4, 1), "O");
    bytes[at + 4] = 'Q';
    bytes[at + 5] = 'Q';
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

const gdcm::Tag kPixelSpacing(0x0028, 0x0030);
const gdcm::Tag kRescaleSlope(0x0028, 0x1053);

} // namespace

TEST(DicomSeriesFaults, EachFaultIsRefusedWithItsReason)
{
    const tovikMniHead head = loadMniHead().subsampled(4); // 46 x 55 x 46 at 4 mm
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(const Names&)> fault; // names[s] is slice s, from the bottom
        std::function<std::vector<std::string>(const Names&)> said; // parts of the refusal
    };
    const Case cases[] = {
        {"two slices removed",
         [](const Names& n) {
             std::remove(n[10].c_str());
             std::remove(n[30].c_str());
         },
         [](const Names& n) {
             return std::vector<std::string>{"misses slices: 1 slice missing between " + n[9] + " and " + n[11]
                                                 + " (36 to 44 mm from the first slice, in steps of 4 mm)",
                                             "1 slice missing between " + n[29] + " and " + n[31]};
         }},
        {"two neighbouring slices removed",
         [](const Names& n) {
             std::remove(n[20].c_str());
             std::remove(n[21].c_str());
         },
         [](const Names& n) {
             return std::vector<std::string>{"2 slices missing between " + n[19] + " and " + n[22]};
         }},
        {"damaged slice", [](const Names& n) { damagePixelDataVR(n[17]); },
         [](const Names& n) {
             return std::vector<std::string>{"The file " + n[17] + " in ", "cannot be read (",
                                             "a series is read only whole"};
         }},
        {"pixel spacing of a later slice", [](const Names& n) { setDecimal(n[33], kPixelSpacing, "0.5\\0.5"); },
         [](const Names& n) {
             return std::vector<std::string>{" and " + n[33] + " of the series in ",
                                             "differ in their Pixel Spacing (4\\4 and 0.5\\0.5)"};
         }},
        {"rescale slope of the first slice alone", [](const Names& n) { setDecimal(n[0], kRescaleSlope, "1000"); },
         [](const Names&) {
             return std::vector<std::string>{"differ in their Rescale Slope and Intercept (1000 and 0, 1 and 0)"};
         }},
        {"rescale slope NaN", [](const Names& n) { setDecimal(n[5], kRescaleSlope, "NaN"); },
         [](const Names& n) {
             return std::vector<std::string>{"The Rescale Slope of " + n[5] + " is NaN, not a usable number"};
         }},
        {"rescale slope beyond single precision", [](const Names& n) { setDecimal(n[0], kRescaleSlope, "1e308"); },
         [](const Names& n) {
             return std::vector<std::string>{"The Rescale Slope of " + n[0] + " is 1e308, not a usable number"};
         }},
        {"pixel spacing 0", [](const Names& n) { setDecimal(n[0], kPixelSpacing, "0\\0"); },
         [](const Names& n) {
             return std::vector<std::string>{"The Pixel Spacing of " + n[0] + " is 0\\0; pixels of no size"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = c.name;
        for (char& ch : folder)
            if (ch == ' ')
                ch = '_';
        folder = makeFixtureFolder("series_fault_" + folder);
        const Names names = writeMniSeries(head, folder, tovikMniSeriesOptions());
        c.fault(names);
        const std::string error = importError(folder);
        for (const std::string& part : c.said(names))
            EXPECT_NE(error.find(part), std::string::npos) << "missing \"" << part << "\" in: " << error;
    }
}

// A series of two slice thicknesses (every slice below, every second slice
// above) is no series with missing slices: it loads, resampled.
TEST(DicomSeriesFaults, TwoThicknessesStillLoad)
{
    const tovikMniHead head = loadMniHead().subsampled(4);
    const std::string folder = makeFixtureFolder("series_two_thicknesses");
    const std::vector<std::string> names = writeMniSeries(head, folder, tovikMniSeriesOptions());
    for (std::size_t s = 24; s < names.size(); s += 2)
        std::remove(names[s].c_str());
    testing::internal::CaptureStdout();
    const auto volume = importDicom(folder);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->getDimensions(2), 46);
}

// A slice without read permission refuses the folder, naming the file. The
// tests run as root, which reads any file whatever its mode: the import is
// then run in a child process that has given up root for the unprivileged
// "nobody" (65534), as a user's own session would.
TEST(DicomSeriesFaults, SliceWithoutReadPermissionIsNamed)
{
    const tovikMniHead head = loadMniHead().subsampled(8);
    const std::string folder = makeFixtureFolder("series_fault_unreadable");
    const std::vector<std::string> names = writeMniSeries(head, folder, tovikMniSeriesOptions());
    ASSERT_EQ(chmod(names[7].c_str(), 0), 0);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        std::string said = "could not give up root";
        if (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0))
            said = importError(folder);
        const ssize_t written = write(channel[1], said.data(), said.size());
        _exit(written == ssize_t(said.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string error;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, std::size_t(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const std::string& part : std::vector<std::string>{
             "The file " + names[7] + " in " + folder, "cannot be read (the file cannot be opened: permission denied)",
             std::string("a series is read only whole")})
        EXPECT_NE(error.find(part), std::string::npos) << "missing \"" << part << "\" in: " << error;
}
