// Imports a DICOM folder N times and prints the median time next to the
// median time dcm2niix takes to convert the same folder, then the volume's
// geometry, value range and a checksum of its samples for checks by hand.
//
// usage: bench_dicom_import [folder] [N]
//   Without a folder, two cases are written from the MNI head template under
//   the system's temporary folder: a coronal MR series (217 slices of
//   181 x 181), and an axial head CT as a tilted gantry writes it (18.5
//   degrees, 4 mm slices, then 7 mm ones), whose import resamples the slices
//   onto one grid; for that one the resampling is also timed on its own, next
//   to the rest of the import (the reading).
#include "DicomFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"
#include "tovikSliceResampler.h"

#ifdef TOVIK_BENCH_HAS_FIXTURE
#include "tovikMniHeadSeries.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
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

// Times `runs` imports of `folder` next to dcm2niix's conversion of it and
// prints the report; gives the median import time.
double benchFolder(const std::string& folder, int runs, const std::filesystem::path& scratch)
{
    std::vector<double> ours;
    std::unique_ptr<tovikAcquisition> volume;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        volume = importQuietly(folder);
        ours.push_back(seconds(start));
    }

    std::vector<double> peer;
    const std::string out = (scratch / "dcm2niix").string();
    const std::string log = (scratch / "dcm2niix.log").string();
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const std::string command
            = "dcm2niix -b n -z n -o '" + out + "' -f volume '" + folder + "' > '" + log + "' 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        peer.push_back(seconds(start));
        if (status != 0) {
            std::cout << "dcm2niix failed (status " << status << "):\n";
            std::system(("tail -n 3 '" + log + "'").c_str());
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
    return median(ours);
}

#ifdef TOVIK_BENCH_HAS_FIXTURE
// The resampling of the tilted case on its own: the plan the import makes
// from the same positions, on slices of the same size.
double timeResampling(const tovikMniHead& head, const tovikMniScannerOptions& options, int runs)
{
    const double tilt = options.tiltDegrees * M_PI / 180.0;
    tovikSliceResampler::Stack stack;
    stack.column = {0, std::cos(tilt), std::sin(tilt)};
    stack.spacing[0] = stack.spacing[1] = head.spacing;
    stack.columns = std::size_t(head.nx);
    stack.rows = std::size_t(head.ny);
    for (double z : options.tablePositions)
        stack.positions.push_back({head.origin[0], head.origin[1], head.origin[2] + z});
    std::vector<std::int32_t> slices(stack.columns * stack.rows * stack.positions.size());
    for (std::size_t i = 0; i < slices.size(); ++i)
        slices[i] = static_cast<std::int32_t>((i * 2654435761u) % 1021);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const tovikSliceResampler::Plan plan = tovikSliceResampler::plan(stack, std::size_t(1) << 30);
        std::vector<std::int32_t> out(plan.width * plan.height * plan.depth);
        tovikSliceResampler::resample(plan, stack.columns, stack.rows, slices.data(), 0, out.data());
        times.push_back(seconds(start));
    }
    return median(times);
}

void benchFixtures(int runs, const std::filesystem::path& scratch)
{
    const tovikMniHead head = loadMniHead();
    const std::string coronal = (scratch / "series").string();
    std::filesystem::create_directories(coronal);
    tovikMniSeriesOptions options;
    options.plane = tovikSeriesPlane::Coronal;
    const std::vector<std::string> files = writeMniSeries(head, coronal, options);
    std::cout << "wrote " << files.size() << " files of the MNI head into " << coronal << "\n";
    benchFolder(coronal, runs, scratch);

    // 4 mm slices through the posterior fossa, then 7 mm above.
    tovikMniScannerOptions tilted;
    tilted.tiltDegrees = 18.5;
    for (int k = 0; k < 20; ++k)
        tilted.tablePositions.push_back(-60.0 + 4.0 * k);
    for (int k = 0; k < 23; ++k)
        tilted.tablePositions.push_back(20.0 + 7.0 * k);
    const std::string folder = (scratch / "tilted").string();
    std::filesystem::create_directories(folder);
    const std::vector<std::string> tiltedFiles = writeMniScannerSeries(head, folder, tilted);
    std::cout << "\nwrote " << tiltedFiles.size() << " axial CT files of the MNI head, gantry tilted "
              << tilted.tiltDegrees << " degrees, 4 then 7 mm apart, into " << folder << "\n";
    const double import = benchFolder(folder, runs, scratch);
    const double resampling = timeResampling(head, tilted, runs);
    std::printf("median resampling %.3f s (the resampler alone, inside the import above)\n", resampling);
    std::printf("reading           %.3f s (import minus resampling)\n", import - resampling);
    std::printf("ratio             %.2f (resampling / reading; the target is at most 1)\n",
                resampling / (import - resampling));
}
#endif
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string folder = argc > 1 ? argv[1] : "";
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "tovik_bench_dicom_import";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    try {
        if (!folder.empty()) {
            benchFolder(folder, runs, scratch);
        } else {
#ifdef TOVIK_BENCH_HAS_FIXTURE
            benchFixtures(runs, scratch);
#else
            std::cerr << "usage: bench_dicom_import folder [N]\n";
            return 2;
#endif
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
