// Head CTs as scanners write them (gantry tilt, two slice thicknesses),
// written from the real head and resampled onto one
// orthogonal grid by the folder import: checked against an independent
// resampling in Python (stackReference.py) and against the head itself.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"
#include "tovikMniHeadSeries.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
// Filled by stackReference from two sources: the header fields from the script's printed lines,
// the samples from its binary file. A header key that the script doesn't print leaves its zero or
// empty default in place.
struct Reference {
    int dimensions[3] = {0, 0, 0};
    double spacing[3] = {0, 0, 0};
    double origin[3] = {0, 0, 0};
    double rows[3][3] = {};
    double fill = 0;
    std::string note;
    std::vector<double> samples; // NaN outside the acquired data
};

// Runs the script on the series folder, parses its standard output as lines of a key followed by
// values, then loads the grid as raw doubles from a file beside the folder. Throws if the script
// can't be started, fails, or leaves too few samples.
Reference stackReference(const std::string& folder, const std::string& mode)
{
    const std::string output = folder + ".reference";
    // TOVIK_STACK_REFERENCE has to be a string literal, because it is joined to its neighbours at
    // compile time. The single quotes keep paths with spaces as one shell argument.
    const std::string command
        = "/usr/bin/python3 '" TOVIK_STACK_REFERENCE "' " + mode + " '" + folder + "' '" + output + "'";
    // The deleter closes the pipe if parsing throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("can't run " + command);
    Reference reference;
    std::array<char, 1024> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) {
        std::istringstream line(buffer.data());
        std::string key;
        line >> key;
        if (key == "dimensions")
            line >> reference.dimensions[0] >> reference.dimensions[1] >> reference.dimensions[2];
        else if (key == "spacing")
            line >> reference.spacing[0] >> reference.spacing[1] >> reference.spacing[2];
        else if (key == "origin")
            line >> reference.origin[0] >> reference.origin[1] >> reference.origin[2];
        else if (key.size() == 4 && key.rfind("row", 0) == 0)
            for (double& v : reference.rows[key[3] - '0'])
                line >> v;
        else if (key == "fill")
            line >> reference.fill;
        else if (key == "note") {
            // The note has several words, so the rest of the line is taken whole; >> into the
            // string would stop at the first space.
            std::getline(line >> std::ws, reference.note);
            while (!reference.note.empty() && reference.note.back() == '\n')
                reference.note.pop_back();
        }
    }
    // release() hands the pipe over, so that its exit status can be read and the deleter doesn't
    // close it a second time.
    const int status = pclose(pipe.release());
    if (status != 0)
        throw std::runtime_error("failed: " + command);
    std::ifstream samples(output, std::ios::binary);
    // Casting the first factor makes the whole product std::size_t, so a large grid can't overflow
    // int.
    const std::size_t count = std::size_t(reference.dimensions[0]) * reference.dimensions[1] * reference.dimensions[2];
    reference.samples.resize(count);
    samples.read(reinterpret_cast<char*>(reference.samples.data()), std::streamsize(count * sizeof(double)));
    // A file that is missing or shorter than the printed dimensions require ends here.
    if (!samples)
        throw std::runtime_error("short reference samples in " + output);
    return reference;
}

// Pearson correlation from running sums; b must be as long as a. For {1, 2, 3} and {2, 4, 6} the
// numerator is 28 - 6 * 12 / 3 = 4 and the root is sqrt(2 * 8) = 4, giving 1. Offset and positive
// scale don't matter.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = double(a.size());
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sa += a[i];
        sb += b[i];
        saa += a[i] * a[i];
        sbb += b[i] * b[i];
        sab += a[i] * b[i];
    }
    return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

// Loads the head once and shares it between the tests of the suite, which should therefore leave
// it unchanged.
class DicomStack : public testing::Test {
protected:
    static void SetUpTestSuite() { head = new tovikMniHead(loadMniHead().subsampled(3)); }
    static void TearDownTestSuite()
    {
        delete head;
        head = nullptr;
    }
    static tovikMniHead* head;
};

tovikMniHead* DicomStack::head = nullptr;

// Table positions from `start`, `count` steps of `step` mm (the first at start).
std::vector<double> table(double start, double step, int count)
{
    std::vector<double> positions;
    // Multiplying rather than adding up steps keeps rounding errors from accumulating along the
    // table.
    for (int k = 0; k < count; ++k)
        positions.push_back(start + k * step);
    return positions;
}
} // namespace

TEST_F(DicomStack, ScannerStacksMatchAnIndependentResamplingAndTheHead)
{
    struct Case {
        const char* name;
        double tilt;
        std::vector<double> table;
        const char* note;
    };
    // 4 mm through the posterior fossa, then 7 mm above.
    std::vector<double> twoThicknesses = table(-40, 4, 15);
    // The lower part ends at -40 + 14 * 4 = 16, so starting at 23 makes the joining gap 7 mm
    // already.
    for (double z : table(23, 7, 22))
        twoThicknesses.push_back(z);
    // Tilt shortens the distance between slice planes by its cosine: 4 * cos(18.5°) = 3.79 and 7 *
    // cos(18.5°) = 6.64. The finer gap becomes the grid step. The note gives the tilt without its
    // sign, so -15 reads 15.00.
    const Case cases[] = {
        {"tilted_two_thicknesses", 18.5, twoThicknesses,
         "gantry tilt of 18.50 degrees corrected, uneven slice gaps 3.79 to 6.64 mm resampled to 3.79 mm"},
        {"tilted_even", -15.0, table(-30, 5, 42), "gantry tilt of 15.00 degrees corrected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovikMniScannerOptions options;
        options.tiltDegrees = c.tilt;
        options.tablePositions = c.table;
        const std::string folder = makeFixtureFolder(std::string("stack_") + c.name);
        writeMniScannerSeries(*head, folder, options);
        testing::internal::CaptureStdout();
        std::unique_ptr<tovikAcquisition> volume;
        try {
            volume = importDicom(folder);
        } catch (...) {
            // The capture must end before the exception leaves, since GoogleTest allows only one
            // stdout capture at a time.
            testing::internal::GetCapturedStdout();
            throw;
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        // The closing newline makes the note match to its end, so an unexpected resampling remark
        // after the even stack's tilt fails.
        EXPECT_NE(printed.find("tovikDicomProcessor::processDirectory -> " + folder + ": " + c.note + "\n"),
                  std::string::npos)
            << printed;

        const Reference reference = stackReference(folder, "stored");
        EXPECT_EQ(reference.note, c.note);
        for (int a = 0; a < 3; ++a) {
            // Fatal, because the loops below index the reference samples by the volume's
            // dimensions.
            ASSERT_EQ(volume->dimensions[a], reference.dimensions[a]) << "axis " << a;
            EXPECT_NEAR(volume->pixelSpacing[a], reference.spacing[a], 1e-6) << "axis " << a;
            EXPECT_NEAR(volume->origin[a], reference.origin[a], 1e-4) << "axis " << a;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(volume->dirCos[a][k], reference.rows[a][k], 1e-9) << "row " << a << " column " << k;
        }

        // Samples: the same data region, values within rounding.
        std::vector<double> ours, theirs, heads;
        std::size_t fillMismatches = 0;
        double largest = 0.0;
        const int n[3] = {volume->dimensions[0], volume->dimensions[1], volume->dimensions[2]};
        // v advances with x fastest, then y, then z, the order in which the reference samples are
        // read; it also advances past skipped voxels.
        for (int z = 0, v = 0; z < n[2]; ++z)
            for (int y = 0; y < n[1]; ++y)
                for (int x = 0; x < n[0]; ++x, ++v) {
                    const double sample = sampleAt(*volume, x, y, z);
                    const double expected = reference.samples[v];
                    if (std::isnan(expected)) {
                        // Outside the acquired data the import must hold exactly the fill value;
                        // these voxels stay out of the correlations.
                        fillMismatches += sample != reference.fill;
                        continue;
                    }
                    ours.push_back(sample);
                    theirs.push_back(expected);
                    largest = std::max(largest, std::fabs(sample - expected));
                    // Patient position of the voxel: the origin plus, for each axis, index times
                    // spacing along that axis's direction row.
                    double p[3];
                    for (int k = 0; k < 3; ++k)
                        p[k] = volume->origin[k] + x * volume->pixelSpacing[0] * volume->dirCos[0][k]
                            + y * volume->pixelSpacing[1] * volume->dirCos[1][k]
                            + z * volume->pixelSpacing[2] * volume->dirCos[2][k];
                    heads.push_back(head->sample(p) * options.valueScale);
                }
        EXPECT_EQ(fillMismatches, 0u);
        // Guards against a nearly empty grid, where the few remaining voxels could agree by
        // chance.
        ASSERT_GT(ours.size(), std::size_t(n[0]) * n[1] * n[2] / 2);
        EXPECT_LE(largest, 1.0);
        EXPECT_GT(correlation(ours, theirs), 0.9999);
        // The resampled head lies where the head is: a slice shifted the
        // wrong way or a mirrored tilt decorrelates.
        EXPECT_GT(correlation(ours, heads), 0.97);
    }
}
