// Loads a NIfTI volume N times and prints the median load time next to the
// median time to read the same file's bytes into memory, the physical limit
// of any import (both from the page cache after a first warm-up pass).
//
// usage: bench_nifti_load [file.nii | file.nii.gz] [N]
// Default: the 1 mm MNI-space head template of mricron-data, decompressed
// into a temporary folder. Target: load within 2x of reading the bytes.

#include "NiftiFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string uncompressed(const std::string& path)
{
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0)
        return path;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_nifti_load";
    std::filesystem::create_directories(dir);
    const std::string target = (dir / std::filesystem::path(path).stem()).string(); // name without ".gz"
    const std::string command = "gzip -dc '" + path + "' > '" + target + "'";
    if (std::system(command.c_str()) != 0) {
        std::cerr << "cannot decompress " << path << std::endl;
        std::exit(1);
    }
    return target;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string path = uncompressed(argc > 1 ? argv[1] : "/usr/share/mricron/templates/ch2.nii.gz");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    std::vector<double> readTimes, loadTimes;
    std::uint64_t bytes = 0;
    std::unique_ptr<tovikAcquisition> last;
    std::ostringstream quiet; // the import's progress lines
    for (int run = 0; run <= runs; ++run) {
        double t0 = seconds();
        {
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            std::vector<char> buffer(std::size_t(in.tellg()));
            in.seekg(0);
            in.read(buffer.data(), std::streamsize(buffer.size()));
            bytes = buffer.size();
        }
        const double read = seconds() - t0;

        std::streambuf* coutBuffer = std::cout.rdbuf(quiet.rdbuf());
        last.reset(); // both timings then start from the same free memory
        t0 = seconds();
        NiftiFileLoader3DAcquisition loader;
        last.reset(loader.loadImage(path));
        const double load = seconds() - t0;
        std::cout.rdbuf(coutBuffer);
        quiet.str("");
        if (!last) {
            std::cerr << "the import failed for " << path << std::endl;
            return 1;
        }
        if (run > 0) { // the first pass warms the page cache
            readTimes.push_back(read);
            loadTimes.push_back(load);
        }
    }

    const double readMs = 1e3 * median(readTimes), loadMs = 1e3 * median(loadTimes);
    std::printf("file: %s (%llu bytes, %u x %u x %u voxels), %d runs\n", path.c_str(),
                static_cast<unsigned long long>(bytes), last->dimensions[0], last->dimensions[1], last->dimensions[2],
                runs);
    std::printf("%-28s %10s\n", "", "median ms");
    std::printf("%-28s %10.2f\n", "read the file's bytes", readMs);
    std::printf("%-28s %10.2f\n", "NIfTI import", loadMs);
    std::printf("ratio import / read: %.2f (target at most 2)\n", loadMs / readMs);
    return 0;
}
