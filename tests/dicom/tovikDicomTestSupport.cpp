#include "tovikDicomTestSupport.h"

#include "DicomFileLoader3DAcquisition.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>

std::unique_ptr<tovikAcquisition> importDicom(const std::string& path)
{
    DicomFileLoader3DAcquisition loader(path);
    return std::unique_ptr<tovikAcquisition>(loader.loadImage());
}

std::string importError(const std::string& path)
{
    try {
        importDicom(path);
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
    if (pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command.str());
    return lines;
}

std::uint16_t sampleAt(const tovikAcquisition& volume, int x, int y, int z)
{
    const std::size_t nx = volume.dimensions[0];
    const std::size_t ny = volume.dimensions[1];
    return volume.data[(std::size_t(z) * ny + y) * nx + x];
}
