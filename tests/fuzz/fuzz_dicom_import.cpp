// One input = one DICOM file given to the file import. Any end but a volume
// or a std::runtime_error (an abort inside the DICOM library, a sanitizer
// report, an allocation beyond the fuzzer's limit, a hang) is a fault.
#include "DicomFileLoader3DAcquisition.h"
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
    // The import reports on the standard streams; the fuzzer's own output
    // does not go through them.
    static NullBuffer null;
    std::cout.rdbuf(&null);
    std::cerr.rdbuf(&null);
    const char* folder = std::getenv("TMPDIR");
    inputPath = std::string(folder ? folder : "/tmp") + "/tovik-fuzz-dicom-" + std::to_string(getpid()) + ".dcm";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(inputPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        DicomFileLoader3DAcquisition loader(inputPath);
        std::unique_ptr<tovikAcquisition> volume(loader.loadImage());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
