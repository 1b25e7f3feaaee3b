// How the folder import grows with the size of the series: the MNI head as
// an axial MR series of half, full and double its height (90, 181 and 362
// slices of 181 x 217), each imported N times. Per size it prints our median
// (a whole process: start, import, exit), dcm2niix's without writing
// anything (`-b o`, a whole process too), the I/O floor (reading the same
// files into memory), our peak resident memory next to the volume's size,
// and the ratios; the whole-process times include the start of the program.
//
// The processor time (user and system) of both whole processes is printed
// beside their wall times: on a loaded machine it is the steadier figure.
//
// With --large it also runs the head centred in larger planes: 181 files of
// 256 x 256, 363 files of 512 x 512, and a CT of 300 files of 512 x 512 as
// scanners write one (unsigned samples, Rescale Intercept -1024). "extra MB"
// is the peak beyond the program's own and the volume's: the import's goal
// is at most 40 MB, and a time at most dcm2niix's. "import cpu s" is our processor time
// less that of starting and ending the program alone (loading the libraries
// and the DICOM dictionary), which a running program pays only once.
//
// usage: bench_dicom_import_scaling [N] [--large]
//        bench_dicom_import_scaling --import FOLDER   (one import, used by the above)
//        bench_dicom_import_scaling --write FOLDER [NX NY SLICES]
//                                   (writes the full-size series, or the head in NX x NY planes, for a profiler)
#include "DicomFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"
#include "tovikMniHeadSeries.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Runs `argv` as a child process; its wall time, processor time (user and
// system) and peak resident size (kB).
bool runChild(const std::vector<std::string>& arguments, double& wall, long& peakKilobytes, double* processor = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    wall = seconds(start);
    peakKilobytes = usage.ru_maxrss;
    if (processor)
        *processor = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
            + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads every file of `folder` into a fresh buffer, as an import must at least.
double readFloor(const std::vector<std::string>& files)
{
    const auto start = std::chrono::steady_clock::now();
    std::size_t total = 0;
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        in.seekg(0, std::ios::end);
        const std::size_t size = static_cast<std::size_t>(in.tellg());
        in.seekg(0);
        std::unique_ptr<char[]> bytes(new char[size]);
        in.read(bytes.get(), static_cast<std::streamsize>(size));
        total += static_cast<std::size_t>(in.gcount());
    }
    const double wall = seconds(start);
    return total > 0 ? wall : 0.0;
}

// The head centred in a plane of nx x ny voxels (zeros around it).
tovikMniHead inPlane(const tovikMniHead& head, int nx, int ny)
{
    tovikMniHead out = head;
    out.nx = nx;
    out.ny = ny;
    out.voxels.assign(std::size_t(nx) * ny * head.nz, 0);
    const int x0 = (nx - head.nx) / 2, y0 = (ny - head.ny) / 2;
    for (int z = 0; z < head.nz; ++z)
        for (int y = 0; y < head.ny; ++y)
            for (int x = 0; x < head.nx; ++x)
                out.voxels[(std::size_t(z) * ny + y + y0) * nx + x + x0] = head.at(x, y, z);
    return out;
}

// The head cut to its lowest `slices` slices, or stacked on itself upwards
// until it has that many.
tovikMniHead withSlices(const tovikMniHead& head, int slices)
{
    tovikMniHead out = head;
    out.nz = slices;
    const std::size_t plane = std::size_t(head.nx) * head.ny;
    out.voxels.resize(plane * slices);
    for (int z = 0; z < slices; ++z)
        std::memcpy(out.voxels.data() + plane * z, head.voxels.data() + plane * (z % head.nz), plane);
    return out;
}

// One import as the program makes it.
int importOnce(const std::string& folder)
{
    try {
        DicomFileLoader3DAcquisition loader(folder);
        std::unique_ptr<tovikAcquisition> volume(loader.loadImage());
        return volume ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--import")
        return importOnce(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--nothing")
        return 0;
    if ((argc == 3 || argc == 6) && std::string(argv[1]) == "--write") {
        std::filesystem::create_directories(argv[2]);
        tovikMniSeriesOptions options;
        options.plane = tovikSeriesPlane::Axial;
        tovikMniHead head = loadMniHead();
        if (argc == 6)
            head = withSlices(inPlane(head, std::atoi(argv[3]), std::atoi(argv[4])), std::atoi(argv[5]));
        std::printf("%zu files written\n", writeMniSeries(head, argv[2], options).size());
        return 0;
    }
    int runs = 5;
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--large")
            large = true;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "tovik_bench_dicom_scaling";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "out");
    const tovikMniHead head = loadMniHead();
    // The resident size and the time of this program doing nothing: the
    // libraries and their start.
    std::vector<double> startWall, startProcessor;
    long baseline = 0;
    for (int i = 0; i < std::max(runs, 3); ++i) {
        double wall = 0.0, processor = 0.0;
        runChild({self, "--nothing"}, wall, baseline, &processor);
        startWall.push_back(wall);
        startProcessor.push_back(processor);
    }
    const double startCpu = median(startProcessor);
    std::printf("peak memory is counted above the program's own %.1f MB (libraries, no import); starting and "
                "ending the program takes %.3f s (%.3f s processor)\n",
                baseline / 1024.0, median(startWall), startCpu);

    std::printf("%-7s %6s %8s %10s %10s %10s %8s %8s %9s %9s %8s %11s %11s %9s %12s %10s %9s\n", "size", "files", "MB",
                "ours s", "peer s", "floor s", "ours/peer", "ours/floor", "peak MB", "volume MB", "peak/vol",
                "ours cpu s", "peer cpu s", "cpu ratio", "import cpu s", "import/peer", "extra MB");
    double firstPerMegabyte = 0.0;
    struct Size {
        const char* label;
        int nx, ny, slices;
        bool ct;
    };
    std::vector<Size> sizes = {{"half", head.nx, head.ny, head.nz / 2, false},
                               {"full", head.nx, head.ny, head.nz, false},
                               {"double", head.nx, head.ny, 2 * head.nz, false}};
    if (large) {
        sizes.push_back({"256x256", 256, 256, head.nz, false});
        sizes.push_back({"512x512", 512, 512, 363, false});
        sizes.push_back({"CT512", 512, 512, 300, true});
    }
    for (const Size& size : sizes) {
        const char* label = size.label;
        const int slices = size.slices;
        const std::string folder = (scratch / label).string();
        std::filesystem::create_directories(folder);
        tovikMniSeriesOptions options;
        options.plane = tovikSeriesPlane::Axial;
        if (size.ct) {
            options.modality = "CT";
            options.valueScale = 4;
            options.rescaleIntercept = -1024;
            options.seriesDescription = "MNI head as CT";
        }
        const tovikMniHead planeHead
            = size.nx == head.nx && size.ny == head.ny ? head : inPlane(head, size.nx, size.ny);
        const std::vector<std::string> files = writeMniSeries(withSlices(planeHead, slices), folder, options);
        std::uintmax_t bytes = 0;
        for (const std::string& f : files)
            bytes += std::filesystem::file_size(f);

        std::vector<double> ours, peer, floor, oursProcessor, peerProcessor;
        long peak = 0;
        bool ok = true;
        for (int i = 0; i < runs && ok; ++i) {
            double wall = 0.0;
            long kilobytes = 0;
            double processor = 0.0;
            ok = runChild({self, "--import", folder}, wall, kilobytes, &processor);
            ours.push_back(wall);
            oursProcessor.push_back(processor);
            peak = std::max(peak, kilobytes);
            long ignored = 0;
            if (runChild({"dcm2niix", "-b", "o", "-z", "n", "-v", "0", "-o", (scratch / "out").string(), folder}, wall,
                         ignored, &processor)) {
                peer.push_back(wall);
                peerProcessor.push_back(processor);
            }
            floor.push_back(readFloor(files));
        }
        if (!ok) {
            std::printf("%-7s the import failed\n", label);
            return 1;
        }
        const double megabytes = double(bytes) / (1 << 20);
        const double volumeMegabytes = double(size.nx) * size.ny * slices * 2 / (1 << 20);
        const double oursMedian = median(ours);
        const double peerMedian = peer.empty() ? 0.0 : median(peer);
        const double floorMedian = median(floor);
        const double oursCpu = median(oursProcessor);
        const double peerCpu = peerProcessor.empty() ? 0.0 : median(peerProcessor);
        std::printf("%-7s %6zu %8.1f %10.3f %10.3f %10.3f %8.2fx %9.2fx %9.1f %9.1f %7.2fx %11.3f %11.3f %8.2fx %12.3f "
                    "%10.2fx %9.1f\n",
                    label, files.size(), megabytes, oursMedian, peerMedian, floorMedian,
                    peerMedian > 0 ? oursMedian / peerMedian : 0.0, floorMedian > 0 ? oursMedian / floorMedian : 0.0,
                    (peak - baseline) / 1024.0, volumeMegabytes, (peak - baseline) / 1024.0 / volumeMegabytes, oursCpu,
                    peerCpu, peerCpu > 0 ? oursCpu / peerCpu : 0.0, oursCpu - startCpu,
                    peerCpu > 0 ? (oursCpu - startCpu) / peerCpu : 0.0, (peak - baseline) / 1024.0 - volumeMegabytes);
        // Linear growth: the import's processor time per MB of files stays
        // that of the half size.
        const double perMegabyte = (oursCpu - startCpu) / megabytes;
        if (firstPerMegabyte == 0.0)
            firstPerMegabyte = perMegabyte;
        std::printf("        %.4f processor s per MB imported, %.2fx the half size's\n", perMegabyte,
                    perMegabyte / firstPerMegabyte);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
