// Registration accuracy and time on a real head, next to elastix.
//
// Reference: the MNI single-subject T1 template at 1 x 1 x 3 mm. Floating:
// the same head moved by seeded rigid transforms (translations up to 15 mm,
// rotations up to 10 degrees), once as is on the reference grid (MR/MR) and
// once PET-like (intensities remapped non-monotonically, blurred to 6 mm, on
// a 128 x 128 x 47 grid of 2 x 2 x 3.27 mm); and the whole head at 1 mm
// against a moved copy of itself on the same grid (head). For each pair the
// engine (built-in defaults, the given thread count) and elastix (Euler
// transform, advanced Mattes mutual information, 2 resolutions of 300 and
// 200 iterations, 2048 random coordinates renewed every iteration, the same
// thread count, centre-of-gravity initialisation) register the floating
// volume onto the reference, one after the other, the first of the two
// alternating from case to case; the target registration error is measured
// over the floating head voxels in millimetres.
//
// Each case prints both programs' wall time, processor time (all threads;
// elastix's as a whole process) and error, and the load average; each kind
// ends with the medians of the time ratios (ours over elastix's).
//
// Usage: bench_registration_accuracy [--threads N] [--cases N] [--head-cases N]
//        [--work folder] [--sampling f] [--engine-only]
//   --cases: MR/MR and PET-like cases each (10), --head-cases: whole-head
//   cases (3), --sampling: the engine's sampling factor (the built-in 0.9),
//   --engine-only: no elastix (for profiling the engine).
//
// Given pairs: bench_registration_accuracy [--threads N] [--work folder]
//        --pair reference floating --truth file [--pair ... --truth ...]
// Each volume is read by the program's own import (a folder: a DICOM series;
// a file: NIfTI-1 or Analyze). The truth file holds 16 numbers, a 4 x 4 in
// row order in the form of the engine's forward matrix: floating voxel index
// to reference voxel index, both in the voxel order of the imported volumes
// (LPS). Both programs start from the engine's own start: the header
// orientation of the two volumes and a translation moving the floating
// centroid of non-zero voxels onto the reference's; elastix is given that
// start as its initial transform file (its automatic initialisation off) and
// reads the same 16-bit samples with the header geometry. The error is
// measured over the floating voxels above a tenth of the floating maximum.
// Each pair also prints two command lines that do the same registration as
// whole processes (reading the files included), for a timer of processes
// such as `hyperfine -N`: ours, with --once, and elastix's on the copies the
// pair wrote.
//
// One registration as a whole process: bench_registration_accuracy
//        [--threads N] --once reference floating
// reads the two files as --pair does, registers them from the same start
// and prints the forward matrix.

#include "DicomFileLoader3DAcquisition.h"
#include "NiftiFileLoader3DAcquisition.h"
#include "Registration.h"
#include "RegistrationParameters.h"
#include "headFixture.h"
#include "tovikAcquisition.h"
#include "tovikRegistrationMatrices.h"
#include "tovikRegistrationRecord.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace headfixture;

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// MetaImage header plus raw 16-bit samples with the record's grid, origin and
// axes (row r of the direction cosines: voxel axis r, as MetaImage lists them).
bool writeMetaImage(const RegistrationVolume& grid, const std::uint16_t* samples, const std::string& base)
{
    std::ofstream header(base + ".mhd");
    const std::string rawName = base.substr(base.find_last_of('/') + 1) + ".raw";
    header.precision(12);
    header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
           << "CompressedData = False\nTransformMatrix =";
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            header << ' ' << grid.directionCosines[r][c];
    header << "\nOffset = " << grid.origin[0] << ' ' << grid.origin[1] << ' ' << grid.origin[2]
           << "\nCenterOfRotation = 0 0 0\nElementSpacing = " << grid.spacing[0] << ' ' << grid.spacing[1] << ' '
           << grid.spacing[2] << "\nDimSize = " << grid.dimensions[0] << ' ' << grid.dimensions[1] << ' '
           << grid.dimensions[2] << "\nElementType = MET_USHORT\nElementDataFile = " << rawName << '\n';
    const std::size_t count = std::size_t(grid.dimensions[0]) * grid.dimensions[1] * grid.dimensions[2];
    std::ofstream raw(base + ".raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(samples), std::streamsize(count * 2));
    return bool(header) && bool(raw);
}

// The same for a fixture volume (identity axes, origin 0), values times `scale`.
bool writeMetaImage(const Volume& v, float scale, const std::string& base)
{
    RegistrationVolume grid;
    for (int k = 0; k < 3; ++k) {
        grid.dimensions[k] = std::uint16_t(v.dims[k]);
        grid.spacing[k] = v.spacing[k];
    }
    std::vector<std::uint16_t> samples(v.count());
    for (size_t i = 0; i < v.count(); ++i)
        samples[i] = std::uint16_t(std::min(65535.0f, std::max(0.0f, std::round(v.voxels[i] * scale))));
    return writeMetaImage(grid, samples.data(), base);
}

// With `centreOfGravity` false elastix starts from the initial transform it is given.
void writeElastixParameters(const std::string& path, bool centreOfGravity)
{
    std::ofstream p(path);
    p << "(FixedInternalImagePixelType \"float\")\n(MovingInternalImagePixelType \"float\")\n"
         "(FixedImageDimension 3)\n(MovingImageDimension 3)\n"
         "(Registration \"MultiResolutionRegistration\")\n"
         "(FixedImagePyramid \"FixedSmoothingImagePyramid\")\n"
         "(MovingImagePyramid \"MovingSmoothingImagePyramid\")\n"
         "(Interpolator \"LinearInterpolator\")\n(Metric \"AdvancedMattesMutualInformation\")\n"
         "(Optimizer \"AdaptiveStochasticGradientDescent\")\n"
         "(ResampleInterpolator \"FinalBSplineInterpolator\")\n(Resampler \"DefaultResampler\")\n"
         "(Transform \"EulerTransform\")\n(NumberOfResolutions 2)\n"
         "(MaximumNumberOfIterations 300 200)\n(NumberOfHistogramBins 32)\n"
         "(ImageSampler \"RandomCoordinate\")\n(NumberOfSpatialSamples 2048)\n"
         "(NewSamplesEveryIteration \"true\")\n(AutomaticScalesEstimation \"true\")\n"
         "(AutomaticTransformInitialization \""
      << (centreOfGravity ? "true" : "false")
      << "\")\n"
         "(AutomaticTransformInitializationMethod \"CenterOfGravity\")\n"
         "(HowToCombineTransforms \"Compose\")\n(WriteResultImage \"false\")\n"
         "(ResultImagePixelType \"short\")\n(ResultImageFormat \"mhd\")\n";
}

double processorSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// User plus system time of this process so far, all threads.
double ownProcessorSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return processorSeconds(u);
}

// The 1-minute load average.
double loadAverage()
{
    double load = 0.0;
    std::ifstream in("/proc/loadavg");
    in >> load;
    return load;
}

// Runs a program with its arguments (no shell), output to a log file; its
// processor time (user plus system, all its threads) goes to `cpu`.
int runProgram(const std::vector<std::string>& arguments, const std::string& log, double* cpu = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (cpu)
        *cpu = processorSeconds(usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Elastix's Euler result: reference millimetres to floating millimetres,
// T(x) = R (x - c) + c + t, R = Rz Rx Ry (angles in radians).
struct EulerResult {
    bool valid = false;
    double angles[3], translation[3], centre[3];
};

EulerResult readEuler(const std::string& path)
{
    EulerResult r;
    std::ifstream in(path);
    bool haveParameters = false, haveCentre = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "(TransformParameters") {
            for (double& a : r.angles)
                words >> a;
            for (double& t : r.translation)
                words >> t;
            haveParameters = bool(words);
        } else if (key == "(CenterOfRotationPoint") {
            for (double& c : r.centre)
                words >> c;
            haveCentre = bool(words);
        }
    }
    r.valid = haveParameters && haveCentre;
    return r;
}

// R = Rz Rx Ry of elastix's Euler angles, row order.
void eulerRotation(const EulerResult& e, double r[9])
{
    const double sx = std::sin(e.angles[0]), cx = std::cos(e.angles[0]);
    const double sy = std::sin(e.angles[1]), cy = std::cos(e.angles[1]);
    const double sz = std::sin(e.angles[2]), cz = std::cos(e.angles[2]);
    const double rotation[9] = {cy * cz - sx * sy * sz,
                                -cx * sz,
                                sx * cy * sz + sy * cz,
                                sx * sy * cz + cy * sz,
                                cx * cz,
                                sy * sz - sx * cy * cz,
                                -cx * sy,
                                sx,
                                cx * cy};
    std::copy(rotation, rotation + 9, r);
}

// The forward matrix (floating index to reference index) of an elastix result.
void elastixForward(const EulerResult& e, const double floatingSpacing[3], const double referenceSpacing[3],
                    double forward[16])
{
    double r[9];
    eulerRotation(e, r);
    // Inverse: x = R^T (p - c - t) + c.
    for (int i = 0; i < 3; ++i) {
        double offset = e.centre[i];
        for (int k = 0; k < 3; ++k) {
            forward[4 * i + k] = r[3 * k + i] * floatingSpacing[k] / referenceSpacing[i];
            offset -= r[3 * k + i] * (e.centre[k] + e.translation[k]);
        }
        forward[4 * i + 3] = offset / referenceSpacing[i];
    }
    forward[12] = forward[13] = forward[14] = 0.0;
    forward[15] = 1.0;
}

struct Figures {
    double time = 0, cpu = 0, mean = 0, max = 0;
    bool ok = false;
};

// Times the engine on two records (it releases their working copies); the
// time and success go to `out`.
void timeEngine(const RegistrationVolume& r, const RegistrationVolume& f, int threads, double samplingFactor,
                double forward[16], Figures& out)
{
    RegistrationParameters parameters;
    parameters.setVerbose(false);
    parameters.setThreadCount(threads);
    if (samplingFactor > 0.0)
        parameters.setSamplingFactor(samplingFactor);
    double inverse[16];
    std::streambuf* quiet = std::cout.rdbuf(nullptr);
    const double c0 = ownProcessorSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const tovikRegistrationOutcome outcome
        = Registration().run(r, f, forward, inverse, nullptr, PreAlignmentOptions(), parameters);
    const auto t1 = std::chrono::steady_clock::now();
    out.cpu = ownProcessorSeconds() - c0;
    std::cout.rdbuf(quiet);
    out.time = seconds(t0, t1);
    out.ok = outcome.succeeded();
}

Figures runEngine(const Volume& reference, const Volume& floating, const Rigid& g, int threads, double samplingFactor,
                  float threshold)
{
    double forward[16];
    Figures out;
    timeEngine(makeRecord(reference, 16.0f), makeRecord(floating, 16.0f), threads, samplingFactor, forward, out);
    const Error e = targetRegistrationError(forward, floating, threshold, reference.spacing, movedTruth(floating, g));
    out.mean = e.mean;
    out.max = e.max;
    return out;
}

Figures runElastix(const std::string& folder, const std::string& referenceBase, const Volume& reference,
                   const Volume& floating, const Rigid& g, int threads, float threshold, int index)
{
    Figures out;
    const std::string tag = folder + "/case" + std::to_string(index);
    mkdir(tag.c_str(), 0755);
    if (!writeMetaImage(floating, 16.0f, tag + "/floating"))
        return out;
    const auto t0 = std::chrono::steady_clock::now();
    const int status = runProgram({"elastix", "-f", referenceBase + ".mhd", "-m", tag + "/floating.mhd", "-p",
                                   folder + "/parameters.txt", "-out", tag, "-threads", std::to_string(threads)},
                                  tag + "/run.log", &out.cpu);
    const auto t1 = std::chrono::steady_clock::now();
    out.time = seconds(t0, t1);
    if (status != 0)
        return out;
    const EulerResult e = readEuler(tag + "/TransformParameters.0.txt");
    if (!e.valid)
        return out;
    double forward[16];
    elastixForward(e, floating.spacing, reference.spacing, forward);
    const Error err = targetRegistrationError(forward, floating, threshold, reference.spacing, movedTruth(floating, g));
    out.ok = true;
    out.mean = err.mean;
    out.max = err.max;
    return out;
}

// ---- Given pairs ----

struct Pair {
    std::string reference, floating, truth;
};

// A volume through the program's own import: a folder is a DICOM series,
// anything else a NIfTI-1 or Analyze file. Null with a reason on failure.
std::unique_ptr<tovikAcquisition> importVolume(const std::string& path, std::string& error)
{
    std::ostringstream progress;
    std::streambuf* saved = std::cout.rdbuf(progress.rdbuf());
    std::unique_ptr<tovikAcquisition> volume;
    try {
        if (std::filesystem::is_directory(path))
            volume.reset(DicomFileLoader3DAcquisition(path).loadImage());
        else
            volume.reset(NiftiFileLoader3DAcquisition().loadImage(path));
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::cout.rdbuf(saved);
    if (volume && !tovikRegistrationRecord::copySamples(*volume)) {
        volume.reset();
        error = "no samples";
    }
    if (!volume && error.empty())
        error = "the import failed";
    if (!volume)
        error = path + ": " + error;
    return volume;
}

bool readTruth(const std::string& path, double m[16], std::string& error)
{
    std::ifstream in(path);
    for (int i = 0; i < 16; ++i)
        if (!(in >> m[i]) || !std::isfinite(m[i])) {
            error = path + ": not 16 finite numbers";
            return false;
        }
    std::string more;
    if (in >> more) {
        error = path + ": more than 16 values";
        return false;
    }
    return true;
}

// Voxel index to patient millimetres of a record.
void indexToPatient(const RegistrationVolume& v, double m[16])
{
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            m[4 * c + r] = v.directionCosines[r][c] * v.spacing[r];
        m[4 * c + 3] = v.origin[c];
    }
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

// The engine's centroid of non-zero voxels in patient millimetres.
void patientCentroid(const RegistrationVolume& v, double out[3])
{
    double index[4] = {0, 0, 0, 1};
    std::streambuf* quiet = std::cout.rdbuf(nullptr);
    Registration::getCentroid(v, index[0], index[1], index[2]);
    std::cout.rdbuf(quiet);
    double m[16];
    indexToPatient(v, m);
    for (int r = 0; r < 3; ++r)
        out[r] = m[4 * r] * index[0] + m[4 * r + 1] * index[1] + m[4 * r + 2] * index[2] + m[4 * r + 3];
}

// Elastix's initial transform: reference to floating patient millimetres.
void writeInitialTranslation(const std::string& path, const double shift[3], const RegistrationVolume& reference)
{
    std::ofstream p(path);
    p.precision(12);
    p << "(Transform \"TranslationTransform\")\n(NumberOfParameters 3)\n(TransformParameters " << shift[0] << ' '
      << shift[1] << ' ' << shift[2]
      << ")\n(InitialTransformParametersFileName \"NoInitialTransform\")\n"
         "(HowToCombineTransforms \"Compose\")\n(FixedImageDimension 3)\n(MovingImageDimension 3)\n"
         "(FixedInternalImagePixelType \"float\")\n(MovingInternalImagePixelType \"float\")\n"
         "(UseDirectionCosines \"true\")\n(Index 0 0 0)\n(Size "
      << reference.dimensions[0] << ' ' << reference.dimensions[1] << ' ' << reference.dimensions[2] << ")\n(Spacing "
      << reference.spacing[0] << ' ' << reference.spacing[1] << ' ' << reference.spacing[2] << ")\n(Origin "
      << reference.origin[0] << ' ' << reference.origin[1] << ' ' << reference.origin[2] << ")\n(Direction";
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p << ' ' << reference.directionCosines[r][c];
    p << ")\n";
}

// The engine's records of two files or folders read by the program's own
// import, each with its own copy of the samples (the engine releases them).
// False with a reason on stderr.
bool importRecords(const std::string& referencePath, const std::string& floatingPath, RegistrationVolume& reference,
                   RegistrationVolume& floating)
{
    std::string error;
    const std::unique_ptr<tovikAcquisition> referenceVolume = importVolume(referencePath, error);
    const std::unique_ptr<tovikAcquisition> floatingVolume
        = referenceVolume ? importVolume(floatingPath, error) : nullptr;
    if (!floatingVolume) {
        std::cerr << "bench_registration_accuracy: " << error << std::endl;
        return false;
    }
    tovikRegistrationRecord::fill(*referenceVolume, reference);
    tovikRegistrationRecord::fill(*floatingVolume, floating);
    reference.samples = tovikRegistrationRecord::copySamples(*referenceVolume).release();
    floating.samples = tovikRegistrationRecord::copySamples(*floatingVolume).release();
    return true;
}

// Elastix's command line for a pair whose inputs lie in `tag`.
std::vector<std::string> elastixPairCommand(const std::string& tag, int threads)
{
    return {"elastix",
            "-f",
            tag + "/reference.mhd",
            "-m",
            tag + "/floating.mhd",
            "-p",
            tag + "/parameters.txt",
            "-t0",
            tag + "/start.txt",
            "-out",
            tag,
            "-threads",
            std::to_string(threads)};
}

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + w;
    return line;
}

// One given pair: both programs from the engine's start, errors against the truth.
bool runPair(const Pair& pair, const std::string& folder, int index, int threads, const std::string& self)
{
    std::string error;
    double truth[16];
    RegistrationVolume reference, floating;
    if (!readTruth(pair.truth, truth, error)) {
        std::cerr << "bench_registration_accuracy: " << error << std::endl;
        return false;
    }
    if (!importRecords(pair.reference, pair.floating, reference, floating))
        return false;

    const std::string tag = folder + "/pair" + std::to_string(index);
    mkdir(tag.c_str(), 0755);
    double referenceCentre[3], floatingCentre[3], shift[3];
    patientCentroid(reference, referenceCentre);
    patientCentroid(floating, floatingCentre);
    for (int k = 0; k < 3; ++k)
        shift[k] = floatingCentre[k] - referenceCentre[k];
    writeMetaImage(reference, reference.samples, tag + "/reference");
    writeMetaImage(floating, floating.samples, tag + "/floating");
    writeElastixParameters(tag + "/parameters.txt", false);
    writeInitialTranslation(tag + "/start.txt", shift, reference);

    // Error over the floating voxels above a tenth of its maximum.
    Volume floatingVoxels;
    for (int k = 0; k < 3; ++k) {
        floatingVoxels.dims[k] = floating.dimensions[k];
        floatingVoxels.spacing[k] = floating.spacing[k];
    }
    floatingVoxels.voxels.assign(floating.samples, floating.samples + floatingVoxels.count());
    const float threshold = 0.1f * floatingVoxels.maximum();
    const auto truthMillimetres = [&](const double q[3], double out[3]) {
        for (int r = 0; r < 3; ++r)
            out[r] = (truth[4 * r] * q[0] + truth[4 * r + 1] * q[1] + truth[4 * r + 2] * q[2] + truth[4 * r + 3])
                * reference.spacing[r];
    };

    double forward[16];
    Figures ours, theirs;
    timeEngine(reference, floating, threads, 0.0, forward, ours);
    const Error oursError
        = targetRegistrationError(forward, floatingVoxels, threshold, reference.spacing, truthMillimetres);

    const auto t0 = std::chrono::steady_clock::now();
    const int status = runProgram(elastixPairCommand(tag, threads), tag + "/run.log", &theirs.cpu);
    theirs.time = seconds(t0, std::chrono::steady_clock::now());
    const EulerResult e = status == 0 ? readEuler(tag + "/TransformParameters.0.txt") : EulerResult();
    Error theirsError;
    if (e.valid) {
        // Reference to floating millimetres: y = R (x + shift - c) + c + t;
        // its inverse between the two index frames.
        double r[9], back[16], a[16], b[16];
        eulerRotation(e, r);
        for (int i = 0; i < 3; ++i) {
            back[4 * i + 3] = e.centre[i] - shift[i];
            for (int k = 0; k < 3; ++k) {
                back[4 * i + k] = r[3 * k + i];
                back[4 * i + 3] -= r[3 * k + i] * (e.centre[k] + e.translation[k]);
            }
        }
        back[12] = back[13] = back[14] = 0.0;
        back[15] = 1.0;
        indexToPatient(reference, a);
        invertMatrix4(a, b);
        multiplyMatrix4(b, back, b);
        indexToPatient(floating, a);
        double elastixForward[16];
        multiplyMatrix4(b, a, elastixForward);
        theirsError
            = targetRegistrationError(elastixForward, floatingVoxels, threshold, reference.spacing, truthMillimetres);
        theirs.ok = true;
    }
    std::printf("%-24s | %8.2f %8.3f %8.3f | %8.2f %8.3f %8.3f | %6.2f %6.2f%s%s\n",
                std::filesystem::path(pair.floating).filename().string().c_str(), ours.time, oursError.mean,
                oursError.max, theirs.time, theirsError.mean, theirsError.max, ours.time / theirs.time,
                theirsError.mean > 0.0 ? oursError.mean / theirsError.mean : 0.0, ours.ok ? "" : "  (engine failed)",
                theirs.ok ? "" : "  (elastix failed)");
    // The same registration as two whole processes, reading the files, for
    // a timer of processes: ours by the program's import, elastix from the
    // copies written above.
    std::printf("  whole processes: '%s --threads %d --once %s %s' '%s'\n", self.c_str(), threads,
                pair.reference.c_str(), pair.floating.c_str(), joined(elastixPairCommand(tag, threads)).c_str());
    std::fflush(stdout);
    return ours.ok && theirs.ok;
}

// --once: one registration of two files as a whole process (the import, the
// records, the engine), its forward matrix on stdout.
int runOnce(const std::string& referencePath, const std::string& floatingPath, int threads)
{
    RegistrationVolume reference, floating;
    if (!importRecords(referencePath, floatingPath, reference, floating))
        return 1;
    double forward[16];
    Figures ours;
    timeEngine(reference, floating, threads, 0.0, forward, ours);
    for (int i = 0; i < 16; ++i)
        std::printf("%.9g%c", forward[i], i % 4 == 3 ? '\n' : ' ');
    return ours.ok ? 0 : 1;
}

int runPairs(int argc, char** argv)
{
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::string folder = "/tmp/tovik_registration_bench";
    std::vector<Pair> pairs;
    std::string once[2];
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--work" && i + 1 < argc) {
            folder = argv[++i];
        } else if (option == "--pair" && i + 4 < argc && std::string(argv[i + 3]) == "--truth") {
            pairs.push_back({argv[i + 1], argv[i + 2], argv[i + 4]});
            i += 4;
        } else if (option == "--once" && i + 2 < argc && pairs.empty()) {
            once[0] = argv[i + 1];
            once[1] = argv[i + 2];
            i += 2;
        } else {
            std::cerr << "usage: bench_registration_accuracy [--threads N] [--work folder] --pair reference "
                         "floating --truth file [--pair ...]\n"
                         "       bench_registration_accuracy [--threads N] --once reference floating"
                      << std::endl;
            return 2;
        }
    }
    if (!once[0].empty())
        return pairs.empty() ? runOnce(once[0], once[1], threads) : 2;
    mkdir(folder.c_str(), 0755);
    std::printf("%d threads; both from the header orientation and the centroids of non-zero voxels; "
                "error over floating voxels above a tenth of the maximum, mm\n",
                threads);
    std::printf("%-24s | %8s %8s %8s | %8s %8s %8s | %6s %6s\n", "floating", "time s", "mean", "max", "elastix", "mean",
                "max", "time x", "TRE x");
    bool all = true;
    for (size_t i = 0; i < pairs.size(); ++i)
        all = runPair(pairs[i], folder, int(i), threads, argv[0]) && all;
    return all ? 0 : 1;
}

// One kind of built-in case: its reference, how its floating volumes are made.
struct Kind {
    const char* label;
    const Volume* reference;
    std::string referenceBase; // elastix's copy of the reference, without ".mhd"
    std::uint32_t seed;
    float threshold;
    std::function<Volume(Rigid&)> floating;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Options {
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    int cases = 10;
    int headCases = 3;
    std::string folder = "/tmp/tovik_registration_bench";
    double samplingFactor = 0.0; // the built-in
    bool engineOnly = false;
};

// Runs `count` cases of one kind, engine and elastix alternating which goes
// first, and prints a line per case and the kind's medians.
void runKind(const Kind& kind, int count, const Options& o, const double centre[3], int& index)
{
    std::vector<double> timeRatios, cpuRatios, ours, theirs, oursError, theirsError;
    int worse = 0;
    for (Rigid g : seededTransforms(count, kind.seed, 15.0, 10.0, centre)) {
        const Volume floating = kind.floating(g);
        Figures a, b;
        const double loadBefore = loadAverage();
        const bool engineFirst = index % 2 == 0;
        if (!engineFirst && !o.engineOnly)
            b = runElastix(o.folder, kind.referenceBase, *kind.reference, floating, g, o.threads, kind.threshold,
                           index);
        a = runEngine(*kind.reference, floating, g, o.threads, o.samplingFactor, kind.threshold);
        if (engineFirst && !o.engineOnly)
            b = runElastix(o.folder, kind.referenceBase, *kind.reference, floating, g, o.threads, kind.threshold,
                           index);
        ++index;
        std::printf("%-6s %4d | %7.2f %7.2f %7.3f %7.3f | %7.2f %7.2f %7.3f %7.3f | %6.2f %6.2f | %5.1f %5.1f%s%s\n",
                    kind.label, index, a.time, a.cpu, a.mean, a.max, b.time, b.cpu, b.mean, b.max,
                    b.time > 0 ? a.time / b.time : 0.0, b.cpu > 0 ? a.cpu / b.cpu : 0.0, loadBefore, loadAverage(),
                    a.ok ? "" : "  (engine failed)", b.ok || o.engineOnly ? "" : "  (elastix failed)");
        std::fflush(stdout);
        ours.push_back(a.time);
        oursError.push_back(a.mean);
        if (o.engineOnly)
            continue;
        theirs.push_back(b.time);
        theirsError.push_back(b.mean);
        timeRatios.push_back(b.time > 0 ? a.time / b.time : 0.0);
        cpuRatios.push_back(b.cpu > 0 ? a.cpu / b.cpu : 0.0);
        if (a.mean > b.mean)
            ++worse;
    }
    std::printf("%-6s  all | median %.2f s, error median %.3f worst %.3f mm | elastix median %.2f s, error median "
                "%.3f worst %.3f mm | median ratios time %.2f, processor %.2f | engine's error larger in %d of %d\n",
                kind.label, median(ours), median(oursError),
                oursError.empty() ? 0.0 : *std::max_element(oursError.begin(), oursError.end()), median(theirs),
                median(theirsError),
                theirsError.empty() ? 0.0 : *std::max_element(theirsError.begin(), theirsError.end()),
                median(timeRatios), median(cpuRatios), worse, count);
    std::fflush(stdout);
}

bool parseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool value = i + 1 < argc;
        if (option == "--threads" && value)
            o.threads = std::max(1, std::atoi(argv[++i]));
        else if (option == "--cases" && value)
            o.cases = std::max(0, std::atoi(argv[++i]));
        else if (option == "--head-cases" && value)
            o.headCases = std::max(0, std::atoi(argv[++i]));
        else if (option == "--work" && value)
            o.folder = argv[++i];
        else if (option == "--sampling" && value)
            o.samplingFactor = std::atof(argv[++i]);
        else if (option == "--engine-only")
            o.engineOnly = true;
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--pair" || std::string(argv[i]) == "--once")
            return runPairs(argc, argv);
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::cerr << "usage: bench_registration_accuracy [--threads N] [--cases N] [--head-cases N] [--work folder] "
                     "[--sampling f] [--engine-only]"
                  << std::endl;
        return 2;
    }
    mkdir(o.folder.c_str(), 0755);

    Volume head;
    std::string error;
    if (!loadMniHead(head, error)) {
        std::cerr << "bench_registration_accuracy: " << error << std::endl;
        return 1;
    }
    const Volume reference = boxShrink(head, 1, 1, 3);
    Volume uptake = head;
    remapPetLike(uptake);
    uptake = blur(uptake, 6.0);
    double centre[3], headCentre[3];
    centreOfMass(reference, 20.0f, centre);
    centreOfMass(head, 20.0f, headCentre);
    writeMetaImage(reference, 16.0f, o.folder + "/reference");
    writeMetaImage(head, 16.0f, o.folder + "/head");
    writeElastixParameters(o.folder + "/parameters.txt", true);

    const int petDims[3] = {128, 128, 47};
    const double petSpacing[3] = {2.0, 2.0, 3.27};
    const double startLoad = loadAverage();
    std::printf("reference %dx%dx%d at %.0fx%.0fx%.0f mm (head: %dx%dx%d at 1 mm); %d threads; engine sampling "
                "factor %s; load average %.1f; error over floating head voxels, mm\n",
                reference.dims[0], reference.dims[1], reference.dims[2], reference.spacing[0], reference.spacing[1],
                reference.spacing[2], head.dims[0], head.dims[1], head.dims[2], o.threads,
                o.samplingFactor > 0.0 ? std::to_string(o.samplingFactor).c_str() : "built-in", startLoad);
    std::printf("%-6s %4s | %7s %7s %7s %7s | %7s %7s %7s %7s | %6s %6s | %11s\n", "pair", "case", "time s", "cpu s",
                "mean", "max", "elastix", "cpu s", "mean", "max", "time x", "cpu x", "load");

    const Kind kinds[] = {
        {"MR/MR", &reference, o.folder + "/reference", 20251u, 20.0f,
         [&](Rigid& g) { return resampleMoved(head, g, reference.dims, reference.spacing); }},
        {"PET/MR", &reference, o.folder + "/reference", 777u, 60.0f,
         [&](Rigid& g) {
             // The PET field of view centred on the head.
             for (int k = 0; k < 3; ++k)
                 g.floatingCentre[k] = (petDims[k] - 1) * petSpacing[k] / 2.0;
             return resampleMoved(uptake, g, petDims, petSpacing);
         }},
        {"head", &head, o.folder + "/head", 4711u, 20.0f,
         [&](Rigid& g) { return resampleMoved(head, g, head.dims, head.spacing); }},
    };
    int index = 0;
    for (const Kind& kind : kinds) {
        const bool whole = &kind == &kinds[2];
        runKind(kind, whole ? o.headCases : o.cases, o, whole ? headCentre : centre, index);
    }
    std::printf("load average %.1f at the start, %.1f at the end\n", startLoad, loadAverage());
    return 0;
}
