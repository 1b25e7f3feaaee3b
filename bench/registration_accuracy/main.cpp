// Registration accuracy and time on a real head, next to elastix.
//
// Reference: the MNI single-subject T1 template at 1 x 1 x 3 mm. Floating:
// the same head moved by ten seeded rigid transforms (translations up to
// 15 mm, rotations up to 10 degrees), once as is on the reference grid
// (MR/MR) and once PET-like (intensities remapped non-monotonically, blurred
// to 6 mm, on a 128 x 128 x 47 grid of 2 x 2 x 3.27 mm). For each pair the
// engine (built-in defaults, the given thread count) and elastix (Euler
// transform, advanced Mattes mutual information, 2 resolutions of 300 and
// 200 iterations, 2048 random coordinates renewed every iteration, the same
// thread count, centre-of-gravity initialisation) register the floating
// volume onto the reference; the target registration error is measured over
// the floating head voxels in millimetres.
//
// Usage: bench_registration_accuracy [threads] [cases] [work folder]
//        [engine sampling factor, default the built-in 0.9]

#include "Registration.h"
#include "RegistrationParameters.h"
#include "headFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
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

// MetaImage header plus raw 16-bit samples, identity axes, origin 0.
bool writeMetaImage(const Volume& v, float scale, const std::string& base)
{
    std::ofstream header(base + ".mhd");
    const std::string rawName = base.substr(base.find_last_of('/') + 1) + ".raw";
    header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
           << "CompressedData = False\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\n"
           << "CenterOfRotation = 0 0 0\nElementSpacing = " << v.spacing[0] << ' ' << v.spacing[1] << ' '
           << v.spacing[2] << "\nDimSize = " << v.dims[0] << ' ' << v.dims[1] << ' ' << v.dims[2]
           << "\nElementType = MET_USHORT\nElementDataFile = " << rawName << '\n';
    std::vector<std::uint16_t> samples(v.count());
    for (size_t i = 0; i < v.count(); ++i)
        samples[i] = std::uint16_t(std::min(65535.0f, std::max(0.0f, std::round(v.voxels[i] * scale))));
    std::ofstream raw(base + ".raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    return bool(header) && bool(raw);
}

void writeElastixParameters(const std::string& path)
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
         "(AutomaticTransformInitialization \"true\")\n"
         "(AutomaticTransformInitializationMethod \"CenterOfGravity\")\n"
         "(HowToCombineTransforms \"Compose\")\n(WriteResultImage \"false\")\n"
         "(ResultImagePixelType \"short\")\n(ResultImageFormat \"mhd\")\n";
}

// Runs a program with its arguments (no shell), output to a log file.
int runProgram(const std::vector<std::string>& arguments, const std::string& log)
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
    waitpid(pid, &status, 0);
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

// The forward matrix (floating index to reference index) of an elastix result.
void elastixForward(const EulerResult& e, const double floatingSpacing[3], const double referenceSpacing[3],
                    double forward[16])
{
    const double sx = std::sin(e.angles[0]), cx = std::cos(e.angles[0]);
    const double sy = std::sin(e.angles[1]), cy = std::cos(e.angles[1]);
    const double sz = std::sin(e.angles[2]), cz = std::cos(e.angles[2]);
    const double r[9] = {cy * cz - sx * sy * sz,
                         -cx * sz,
                         sx * cy * sz + sy * cz,
                         sx * sy * cz + cy * sz,
                         cx * cz,
                         sy * sz - sx * cy * cz,
                         -cx * sy,
                         sx,
                         cx * cy};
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
    double time = 0, mean = 0, max = 0;
    bool ok = false;
};

Figures runEngine(const Volume& reference, const Volume& floating, const Rigid& g, int threads, double samplingFactor,
                  float threshold)
{
    RegistrationParameters parameters;
    parameters.setVerbose(false);
    parameters.setThreadCount(threads);
    if (samplingFactor > 0.0)
        parameters.setSamplingFactor(samplingFactor);
    RegistrationVolume r = makeRecord(reference, 16.0f);
    RegistrationVolume f = makeRecord(floating, 16.0f);
    double forward[16], inverse[16];
    std::streambuf* quiet = std::cout.rdbuf(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const tovikRegistrationOutcome outcome
        = Registration().run(r, f, forward, inverse, nullptr, PreAlignmentOptions(), parameters);
    const auto t1 = std::chrono::steady_clock::now();
    std::cout.rdbuf(quiet);
    Figures out;
    out.time = seconds(t0, t1);
    out.ok = outcome.succeeded();
    const Error e = targetRegistrationError(forward, floating, threshold, reference.spacing, movedTruth(floating, g));
    out.mean = e.mean;
    out.max = e.max;
    return out;
}

Figures runElastix(const std::string& folder, const Volume& reference, const Volume& floating, const Rigid& g,
                   int threads, float threshold, int index)
{
    Figures out;
    const std::string tag = folder + "/case" + std::to_string(index);
    mkdir(tag.c_str(), 0755);
    if (!writeMetaImage(floating, 16.0f, tag + "/floating"))
        return out;
    const auto t0 = std::chrono::steady_clock::now();
    const int status = runProgram({"elastix", "-f", folder + "/reference.mhd", "-m", tag + "/floating.mhd", "-p",
                                   folder + "/parameters.txt", "-out", tag, "-threads", std::to_string(threads)},
                                  tag + "/run.log");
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

} // namespace

int main(int argc, char** argv)
{
    const int threads
        = argc > 1 ? std::max(1, std::atoi(argv[1])) : int(std::max(1u, std::thread::hardware_concurrency()));
    const int caseCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const std::string folder = argc > 3 ? argv[3] : "/tmp/tovik_registration_bench";
    const double samplingFactor = argc > 4 ? std::atof(argv[4]) : 0.0;
    mkdir(folder.c_str(), 0755);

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
    double centre[3];
    centreOfMass(reference, 20.0f, centre);
    writeMetaImage(reference, 16.0f, folder + "/reference");
    writeElastixParameters(folder + "/parameters.txt");

    const int petDims[3] = {128, 128, 47};
    const double petSpacing[3] = {2.0, 2.0, 3.27};
    std::printf("reference %dx%dx%d at %.0fx%.0fx%.0f mm; %d threads; engine sampling factor %s; "
                "error over floating head voxels, mm\n",
                reference.dims[0], reference.dims[1], reference.dims[2], reference.spacing[0], reference.spacing[1],
                reference.spacing[2], threads,
                samplingFactor > 0.0 ? std::to_string(samplingFactor).c_str() : "built-in");
    std::printf("%-7s %4s | %8s %8s %8s | %8s %8s %8s\n", "pair", "case", "time s", "mean", "max", "elastix", "mean",
                "max");

    int index = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const bool pet = kind == 1;
        double worstOursMean = 0, worstTheirsMean = 0, oursTime = 0, theirsTime = 0;
        int worse = 0;
        for (Rigid g : seededTransforms(caseCount, pet ? 777u : 20251u, 15.0, 10.0, centre)) {
            Volume floating;
            if (pet) {
                // The PET field of view centred on the head.
                for (int k = 0; k < 3; ++k)
                    g.floatingCentre[k] = (petDims[k] - 1) * petSpacing[k] / 2.0;
                floating = resampleMoved(uptake, g, petDims, petSpacing);
            } else {
                floating = resampleMoved(head, g, reference.dims, reference.spacing);
            }
            const float threshold = pet ? 60.0f : 20.0f;
            const Figures ours = runEngine(reference, floating, g, threads, samplingFactor, threshold);
            const Figures theirs = runElastix(folder, reference, floating, g, threads, threshold, index++);
            std::printf("%-7s %4d | %8.2f %8.3f %8.3f | %8.2f %8.3f %8.3f%s%s\n", pet ? "PET/MR" : "MR/MR", index,
                        ours.time, ours.mean, ours.max, theirs.time, theirs.mean, theirs.max,
                        ours.ok ? "" : "  (engine failed)", theirs.ok ? "" : "  (elastix failed)");
            std::fflush(stdout);
            worstOursMean = std::max(worstOursMean, ours.mean);
            worstTheirsMean = std::max(worstTheirsMean, theirs.mean);
            oursTime += ours.time;
            theirsTime += theirs.time;
            if (ours.mean > theirs.mean)
                ++worse;
        }
        std::printf("%-7s  all | mean time %.2f s, worst mean error %.3f mm | elastix %.2f s, "
                    "%.3f mm | engine worse in %d of %d cases\n",
                    pet ? "PET/MR" : "MR/MR", oursTime / caseCount, worstOursMean, theirsTime / caseCount,
                    worstTheirsMean, worse, caseCount);
    }
    return 0;
}
