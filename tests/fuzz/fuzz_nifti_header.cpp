// One input = one single-file NIfTI-1 image (or Analyze header) given to the
// NIfTI import: its header is read, checked and, when accepted, its voxels
// loaded. Any end but a volume, no volume or a std::runtime_error is a fault.
#include "NiftiFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {
std::string inputPath;

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static NullBuffer null;
    std::cout.rdbuf(&null);
    std::cerr.rdbuf(&null);
    const char* folder = std::getenv("TMPDIR");
    inputPath = std::string(folder ? folder : "/tmp") + "/tovik-fuzz-nifti-" + std::to_string(getpid()) + ".nii";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(inputPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        NiftiFileLoader3DAcquisition loader;
        std::unique_ptr<tovikAcquisition> volume(loader.loadImage(inputPath));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
