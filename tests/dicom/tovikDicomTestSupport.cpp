/*
 * Runs the DICOM import on a path and compares the volume it returns with what an external Python
 * script reads from the same folder. The comparison turns voxel indices into patient positions
 * using the volume's own geometry, passes them to the script on its command line, and matches the
 * printed lines with the volume's samples in the same order. Failures to start or finish the
 * script are thrown as std::runtime_error, while mismatches are reported as test failures.
 */
#include "tovikDicomTestSupport.h"

#include "DicomFileLoader3DAcquisition.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <utility>

std::unique_ptr<tovikAcquisition> importDicom(const std::string& path, tovikImportProgressReceiver progress)
{
    DicomFileLoader3DAcquisition loader(path, std::move(progress));
    return std::unique_ptr<tovikAcquisition>(loader.loadImage());
}

std::string importError(const std::string& path, tovikImportProgressReceiver progress)
{
    // Only std::runtime_error becomes text; another exception type goes on to the caller. The
    // imported volume is dropped at once, because only the outcome counts here.
    try {
        importDicom(path, std::move(progress));
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

std::string pydicomFile(const std::string& name)
{
    return std::string(PYDICOM_TEST_FILES) + "/" + name;
}

std::vector<std::string> pydicomReading(const std::string& mode, const std::string& folder,
                                        const std::vector<double>& points)
{
    std::ostringstream command;
    // Ten significant digits keep positions fine enough to pick the right voxel; the stream's
    // default of six would round 1234.5678 to 1234.57.
    command.precision(10);
    command << "/usr/bin/python3 " << TOVIK_DICOM_REFERENCE << " " << mode << " '" << folder << "'";
    for (double p : points)
        command << " " << p;
    FILE* pipe = popen(command.str().c_str(), "r");
    if (!pipe)
        throw std::runtime_error("can't run " + command.str());
    std::vector<std::string> lines;
    std::array<char, 4096> line;
    while (std::fgets(line.data(), line.size(), pipe)) {
        std::string text(line.data());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    // The exit status is known only after the output has been read to its end, so lines from a
    // script that failed midway are discarded by the throw.
    if (pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command.str());
    return lines;
}

std::uint16_t sampleAt(const tovikAcquisition& volume, int x, int y, int z)
{
    const std::size_t nx = volume.dimensions[0];
    const std::size_t ny = volume.dimensions[1];
    // x runs fastest, then y, then z. Widening z first makes the whole product std::size_t, so
    // large volumes don't overflow int.
    return volume.data[(std::size_t(z) * ny + y) * nx + x];
}

// Samples of `volume` at a spread of voxels, and the values pydicom finds at
// the patient positions the volume's own geometry gives those voxels: a
// mirrored axis or a wrong origin, spacing or direction shows as a mismatch.
void expectSamplesMatchPydicom(const tovikAcquisition& volume, const std::string& folder, const std::string& mode)
{
    std::vector<double> points;
    std::vector<std::uint16_t> ours;
    const int n[3] = {volume.dimensions[0], volume.dimensions[1], volume.dimensions[2]};
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            // Indices run from 0 to n - 1 in sixths. The third axis follows (i + 2j) % 7, so 49
            // points reach each of its seven levels seven times without a third loop.
            const int v[3] = {(n[0] - 1) * i / 6, (n[1] - 1) * j / 6, (n[2] - 1) * ((i + 2 * j) % 7) / 6};
            for (int c = 0; c < 3; ++c) {
                double p = volume.origin[c];
                for (int a = 0; a < 3; ++a)
                    p += v[a] * volume.pixelSpacing[a] * volume.dirCos[a][c];
                points.push_back(p);
            }
            ours.push_back(sampleAt(volume, v[0], v[1], v[2]));
        }
    const std::vector<std::string> lines = pydicomReading(mode, folder, points);
    // The script prints two lines ahead of the samples, hence the offset of 2 below. ASSERT leaves
    // before a short output could be indexed past its end.
    ASSERT_EQ(lines.size(), 2 + ours.size());
    if (mode == "values") {
        // Within half a step of the samples' value map.
        const double tolerance = 0.5 * volume.getValueSlope() * (1 + 1e-6);
        for (std::size_t k = 0; k < ours.size(); ++k)
            EXPECT_NEAR(volume.valueOf(ours[k]), std::stod(lines[2 + k]), tolerance) << "point " << k;
        return;
    }
    for (std::size_t k = 0; k < ours.size(); ++k)
        EXPECT_EQ(lines[2 + k], std::to_string(ours[k])) << "point " << k << " at (" << points[3 * k] << ", "
                                                         << points[3 * k + 1] << ", " << points[3 * k + 2] << ")";
}
