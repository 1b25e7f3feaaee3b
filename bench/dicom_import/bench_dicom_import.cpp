// Imports a DICOM folder N times and prints the median time next to the
// median time dcm2niix takes to convert the same folder, then the volume's
// geometry, value range and a checksum of its samples for checks by hand.
//
// usage: bench_dicom_import [folder] [N]
//   Without a folder, the MNI head template is written as a coronal MR
//   series (217 slices of 181 x 181) under the system's temporary folder.
#include "DicomFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"

#ifdef TOVIK_BENCH_HAS_FIXTURE
#include "tovikMniHeadSeries.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 64-bit FNV-1a over the sample bytes.
std::uint64_t checksum(const tovikAcquisition& volume)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(volume.data);
    for (std::size_t i = 0; i < volume.dataSize; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::unique_ptr<tovikAcquisition> importQuietly(const std::string& folder)
{
    // The import reports on standard output; keep the timing clean.
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    std::unique_ptr<tovikAcquisition> volume;
    try {
        DicomFileLoader3DAcquisition loader(folder);
        volume.reset(loader.loadImage());
    } catch (...) {
        std::cout.rdbuf(saved);
        throw;
    }
    std::cout.rdbuf(saved);
    return volume;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string folder = argc > 1 ? argv[1] : "";
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "tovik_bench_dicom_import";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    if (folder.empty()) {
#ifdef TOVIK_BENCH_HAS_FIXTURE
        folder = (scratch / "series").string();
        std::filesystem::create_directories(folder);
        tovikMniSeriesOptions options;
        options.plane = tovikSeriesPlane::Coronal;
        const std::vector<std::string> files = writeMniSeries(loadMniHead(), folder, options);
        std::cout << "wrote " << files.size() << " files of the MNI head into " << folder << "\n";
#else
        std::cerr << "usage: bench_dicom_import folder [N]\n";
        return 2;
#endif
    }

    try {
        std::vector<double> ours;
        std::unique_ptr<tovikAcquisition> volume;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            volume = importQuietly(folder);
            ours.push_back(seconds(start));
        }

        std::vector<double> peer;
        const std::string out = (scratch / "dcm2niix").string();
        for (int i = 0; i < runs; ++i) {
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            const std::string command
                = "dcm2niix -b n -z n -v 0 -o '" + out + "' -f volume '" + folder + "' > /dev/null 2>&1";
            const auto start = std::chrono::steady_clock::now();
            const int status = std::system(command.c_str());
            peer.push_back(seconds(start));
            if (status != 0) {
                std::cout << "dcm2niix failed (status " << status << ")\n";
                peer.clear();
                break;
            }
        }

        std::printf("folder            %s\n", folder.c_str());
        std::printf("runs              %d\n", runs);
        std::printf("median import     %.3f s (this program)\n", median(ours));
        if (!peer.empty())
            std::printf("median conversion %.3f s (dcm2niix, into a temporary folder)\n", median(peer));
        std::printf("dimensions        %d x %d x %d\n", volume->dimensions[0], volume->dimensions[1],
                    volume->dimensions[2]);
        std::printf("spacing (mm)      %.6g %.6g %.6g\n", volume->pixelSpacing[0], volume->pixelSpacing[1],
                    volume->pixelSpacing[2]);
        std::printf("origin (LPS mm)   %.6g %.6g %.6g\n", volume->origin[0], volume->origin[1], volume->origin[2]);
        for (int r = 0; r < 3; ++r)
            std::printf("direction row %d   %.6g %.6g %.6g\n", r, volume->dirCos[r][0], volume->dirCos[r][1],
                        volume->dirCos[r][2]);
        std::printf("value range       %d .. %d\n", volume->umin, volume->umax);
        std::printf("checksum          %016llx (FNV-1a of the samples)\n",
                    static_cast<unsigned long long>(checksum(*volume)));
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
