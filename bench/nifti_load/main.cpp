// Loads NIfTI volumes N times each and prints, per file, the median load
// time next to the median time of the plainest C read of the same file into
// a fresh buffer (open, read into newly mapped pages, close), and their
// ratio. Both sides get new pages every run, as a process that just started
// would, so page faults count on both sides. Both read from the page cache
// after a first warm-up pass; the processor time of each side is printed
// too, the steadier figure on a loaded machine. The import's sample block is
// backed by huge pages where the system has them, so the same read into a
// buffer advised likewise is printed as a second baseline, with its ratio.
// Then the peer: nibabel (Debian's /usr/bin/python3) loading the same file
// into an array, nibabel.load(f).get_fdata(), timed on its own clock inside
// one Python process (its start and import left out), the same number of
// runs after a warm-up, beside our import's median.
//
// usage: bench_nifti_load [file.nii | file.nii.gz ...] [-n N]
//        bench_nifti_load --once file.nii
// Default: the 1 mm head template of mricron-data (8-bit) and the same head
// written as signed 16-bit (CT-like values, negative included) and as
// 32-bit float files. Target: load within 1.1x of the fresh-buffer read.
// --once loads the file once and prints its shape, value map and a checksum
// of the samples: a whole process to time from outside against another
// reader's, e.g.
//   hyperfine -w 2 -r 9 "bench_nifti_load --once F.nii"
//       "/usr/bin/python3 -c 'import nibabel; nibabel.load(\"F.nii\").get_fdata()'"
// with F.nii the float map that makeFloatVolume.py writes (or each command
// under /usr/bin/time -v, for its peak memory).

#include "NiftiFileLoader3DAcquisition.h"
#include "tovikBenchRealHead.h"
#include "nifti_1_header.h"
#include "tovikAcquisition.h"
#include "tovikAdviseHugePages.h"
#include "tovikTime.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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

std::filesystem::path workFolder()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_nifti_load";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string uncompressed(const std::string& path)
{
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0)
        return path;
    const std::string target = (workFolder() / std::filesystem::path(path).stem()).string(); // without ".gz"
    const std::string command = "gzip -dc '" + path + "' > '" + target + "'";
    if (std::system(command.c_str()) != 0) {
        std::cerr << "cannot decompress " << path << std::endl;
        std::exit(1);
    }
    return target;
}

// The 8-bit single-file volume at `source` written again with every voxel v
// stored as convert(v) in the type of `datatype` (`bits` per voxel).
template <typename T, typename Convert>
std::string retyped(const std::string& source, const char* suffix, std::int16_t datatype, const Convert& convert)
{
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nifti_1_header h{};
    if (bytes.size() < sizeof h) {
        std::cerr << "short file " << source << std::endl;
        std::exit(1);
    }
    std::memcpy(&h, bytes.data(), sizeof h);
    const std::size_t offset = std::size_t(h.vox_offset);
    if (h.datatype != 2 || offset > bytes.size()) {
        std::cerr << source << " is not an 8-bit single-file volume" << std::endl;
        std::exit(1);
    }
    h.datatype = datatype;
    h.bitpix = std::int16_t(8 * sizeof(T));
    std::vector<char> out(bytes.begin(), bytes.begin() + std::ptrdiff_t(offset));
    std::memcpy(out.data(), &h, sizeof h);
    const std::size_t count = bytes.size() - offset;
    out.resize(offset + count * sizeof(T));
    for (std::size_t i = 0; i < count; ++i) {
        const T value = convert(static_cast<unsigned char>(bytes[offset + i]));
        std::memcpy(out.data() + offset + i * sizeof(T), &value, sizeof(T));
    }
    const std::string target = (workFolder() / (std::filesystem::path(source).stem().string() + suffix)).string();
    std::ofstream(target, std::ios::binary).write(out.data(), std::streamsize(out.size()));
    return target;
}

// The whole file into newly mapped pages; false on any failure.
bool freshRead(const std::string& path, std::uint64_t& bytes, bool hugePages)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st { };
    bool ok = fstat(fd, &st) == 0 && st.st_size > 0;
    if (ok) {
        const std::size_t size = std::size_t(st.st_size);
        void* buffer = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ok = buffer != MAP_FAILED;
        if (ok && hugePages)
            tovikAdviseHugePages(buffer, size);
        std::size_t done = 0;
        while (ok && done < size) {
            const ssize_t got = read(fd, static_cast<char*>(buffer) + done, size - done);
            ok = got > 0;
            done += ok ? std::size_t(got) : 0;
        }
        if (buffer != MAP_FAILED)
            munmap(buffer, size);
        bytes = done;
    }
    close(fd);
    return ok;
}

struct Figures {
    double readMs, loadMs, readCpuMs, loadCpuMs, hugeReadMs, hugeReadCpuMs;
};

bool measure(const std::string& path, int runs, Figures& figures, std::string& shape)
{
    std::vector<double> readTimes, loadTimes, readCpu, loadCpu, hugeTimes, hugeCpu;
    std::uint64_t bytes = 0;
    std::ostringstream quiet; // the import's progress lines
    for (int run = 0; run <= runs; ++run) {
        double t0 = seconds(), c0 = getProcessorSeconds();
        if (!freshRead(path, bytes, false)) {
            std::cerr << "cannot read " << path << std::endl;
            return false;
        }
        const double read = seconds() - t0, readC = getProcessorSeconds() - c0;
        t0 = seconds();
        c0 = getProcessorSeconds();
        if (!freshRead(path, bytes, true)) {
            std::cerr << "cannot read " << path << std::endl;
            return false;
        }
        const double hugeRead = seconds() - t0, hugeReadC = getProcessorSeconds() - c0;

        std::streambuf* coutBuffer = std::cout.rdbuf(quiet.rdbuf());
        t0 = seconds();
        c0 = getProcessorSeconds();
        NiftiFileLoader3DAcquisition loader;
        std::unique_ptr<tovikAcquisition> volume(loader.loadImage(path));
        const double load = seconds() - t0, loadC = getProcessorSeconds() - c0;
        std::cout.rdbuf(coutBuffer);
        quiet.str("");
        if (!volume) {
            std::cerr << "the import failed for " << path << std::endl;
            return false;
        }
        if (run == 0) {
            shape = std::to_string(bytes) + " bytes, " + std::to_string(volume->dimensions[0]) + " x "
                + std::to_string(volume->dimensions[1]) + " x " + std::to_string(volume->dimensions[2]);
            continue; // the first pass warms the page cache
        }
        readTimes.push_back(read);
        loadTimes.push_back(load);
        readCpu.push_back(readC);
        loadCpu.push_back(loadC);
        hugeTimes.push_back(hugeRead);
        hugeCpu.push_back(hugeReadC);
    }
    figures = {1e3 * median(readTimes), 1e3 * median(loadTimes), 1e3 * median(readCpu),
               1e3 * median(loadCpu),   1e3 * median(hugeTimes), 1e3 * median(hugeCpu)};
    return true;
}

// The peer's median milliseconds for `runs` loads of the file (after one
// warm-up), or a negative value when it could not be run.
double nibabelMedianMs(const std::string& path, int runs)
{
    const std::string script = "import sys, time, nibabel\n"
                               "path, runs = sys.argv[1], int(sys.argv[2])\n"
                               "nibabel.load(path).get_fdata()\n"
                               "times = []\n"
                               "for _ in range(runs):\n"
                               "    t = time.perf_counter()\n"
                               "    nibabel.load(path).get_fdata()\n"
                               "    times.append(time.perf_counter() - t)\n"
                               "times.sort()\n"
                               "print(1e3 * times[len(times) // 2])\n";
    const std::filesystem::path scriptFile = workFolder() / "nibabelLoad.py";
    std::ofstream(scriptFile) << script;
    const std::string command
        = "/usr/bin/python3 '" + scriptFile.string() + "' '" + path + "' " + std::to_string(runs) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1.0;
    double ms = -1.0;
    if (std::fscanf(pipe, "%lf", &ms) != 1)
        ms = -1.0;
    if (pclose(pipe) != 0)
        return -1.0;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--once") {
        const std::unique_ptr<tovikAcquisition> volume = loadBenchFileQuietly(argv[2]);
        if (!volume) {
            std::cerr << "the import failed for " << argv[2] << std::endl;
            return 1;
        }
        std::uint64_t sum = 0;
        const std::size_t count = volume->dataSize / 2;
        for (std::size_t i = 0; i < count; ++i)
            sum += volume->data[i];
        std::printf("%u x %u x %u, value = sample x %.9g + %.9g, sample sum %llu\n", unsigned(volume->dimensions[0]),
                    unsigned(volume->dimensions[1]), unsigned(volume->dimensions[2]), volume->getValueSlope(),
                    volume->getValueOffset(), static_cast<unsigned long long>(sum));
        return 0;
    }
    int runs = 15;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-n" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(uncompressed(argv[i]));
    }
    if (files.empty()) {
        const std::string head = uncompressed("/usr/share/mricron/templates/ch2.nii.gz");
        files.push_back(head);
        files.push_back(
            retyped<std::int16_t>(head, "-int16.nii", 4, [](int v) { return std::int16_t(16 * v - 1024); }));
        files.push_back(retyped<float>(head, "-float.nii", 16, [](int v) { return 0.5f * float(v) + 0.25f; }));
    }

    std::printf("%d runs per file; medians in ms (processor ms in brackets)\n", runs);
    std::printf("%-28s %-30s %18s %18s %8s %18s %8s %9s\n", "file", "size", "fresh-buffer read", "NIfTI import",
                "ratio", "read, huge pages", "ratio", "cpu ratio");
    bool ok = true;
    std::vector<std::pair<std::string, double>> imports;
    for (const std::string& path : files) {
        Figures f{};
        std::string shape;
        if (!measure(path, runs, f, shape)) {
            ok = false;
            continue;
        }
        imports.emplace_back(path, f.loadMs);
        char read[64], load[64], huge[64];
        std::snprintf(read, sizeof read, "%.2f (%.2f)", f.readMs, f.readCpuMs);
        std::snprintf(load, sizeof load, "%.2f (%.2f)", f.loadMs, f.loadCpuMs);
        std::snprintf(huge, sizeof huge, "%.2f (%.2f)", f.hugeReadMs, f.hugeReadCpuMs);
        std::printf("%-28s %-30s %18s %18s %8.2f %18s %8.2f %9.2f\n", std::filesystem::path(path).filename().c_str(),
                    shape.c_str(), read, load, f.loadMs / f.readMs, huge, f.loadMs / f.hugeReadMs,
                    f.loadCpuMs / f.readCpuMs);
    }
    std::printf("target: ratio at most 1.1\n");

    std::printf("\npeer: nibabel.load(f).get_fdata(), medians in ms of the same number of runs\n");
    std::printf("%-28s %18s %18s %8s\n", "file", "NIfTI import", "nibabel", "ratio");
    for (const auto& [path, loadMs] : imports) {
        const double peer = nibabelMedianMs(path, runs);
        if (peer < 0)
            std::printf("%-28s %18.2f %18s\n", std::filesystem::path(path).filename().c_str(), loadMs,
                        "not run (python3-nibabel?)");
        else
            std::printf("%-28s %18.2f %18.2f %8.2f\n", std::filesystem::path(path).filename().c_str(), loadMs, peer,
                        loadMs / peer);
    }
    return ok ? 0 : 1;
}
