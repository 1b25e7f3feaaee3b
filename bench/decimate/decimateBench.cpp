// Builds an icosphere of the given level (default 6: 40,962 vertices,
// 81,920 triangles) through the mesh's own addVertex and addFace, then
// decimates it to 10 % of its triangles; prints the build, the decimation
// and both together, wall and processor times, next to the target, and the
// peer's decimation of the same sphere.
//
// With "head", the surface decimated is the real head of mricron-data
// (181 x 217 x 181, 1 mm, read by the program's NIfTI import): a level-6
// icosphere shrunk onto the scalp at threshold 30 (81,920 triangles),
// decimated to 10 %; prints how far the decimated surface lies from the
// original (vertices, edge midpoints and centroids of every triangle,
// nearest point of the original surface), ours beside the peer's, and the
// bound we hold ourselves to.
//
// The peer is VTK's quadric decimation (vtkQuadricDecimation, python3-vtk9)
// run by vtkDecimate.py beside this file in Debian's /usr/bin/python3, in
// the same run, on the same surface (written as OBJ), to the same share of
// triangles; its result is read back and measured by the same code as ours.
// Both times are the decimation alone, each on its own clock, one thread.
//
// usage: bench_decimate [level]   (3 to 8)
//        bench_decimate head
#include "Decimate.h"
#include "HeadSurfaceBuilder.h"
#include "tovikAcquisition.h"
#include "tovikBenchRealHead.h"
#include "tovikHalfMesh.h"
#include "tovikMeshFixtures.h"
#include "tovikTime.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// FNV-1a over the faces' corner ids and the corners' positions, bit for
// bit: equal digests mean the same decimated surface.
std::uint64_t digest(tovikHalfMesh& mesh)
{
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&](const void* data, std::size_t size) {
        const unsigned char* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    std::vector<int> faces;
    std::vector<int> corners;
    mesh.getFaceIds(faces);
    for (int f : faces) {
        corners.clear();
        mesh.getFaceVertices(f, corners);
        for (int c : corners) {
            add(&c, sizeof c);
            add(mesh.getVGeomPtr(c)->position(), 3 * sizeof(float));
        }
    }
    return h;
}

using P3 = std::array<double, 3>;

P3 minus(const P3& a, const P3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot3(const P3& a, const P3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Distance from p to the triangle a b c (nearest point by regions of the
// triangle's plane).
double pointTriangleDistance(const P3& p, const P3& a, const P3& b, const P3& c)
{
    const P3 ab = minus(b, a), ac = minus(c, a), ap = minus(p, a);
    const double d1 = dot3(ab, ap), d2 = dot3(ac, ap);
    auto to = [&](const P3& q) { return std::sqrt(dot3(minus(p, q), minus(p, q))); };
    auto along = [&](const P3& o, const P3& e, double t) {
        return P3{o[0] + t * e[0], o[1] + t * e[1], o[2] + t * e[2]};
    };
    if (d1 <= 0 && d2 <= 0)
        return to(a);
    const P3 bp = minus(p, b);
    const double d3 = dot3(ab, bp), d4 = dot3(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return to(b);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return to(along(a, ab, d1 / (d1 - d3)));
    const P3 cp = minus(p, c);
    const double d5 = dot3(ab, cp), d6 = dot3(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return to(c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return to(along(a, ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return to(along(b, minus(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom, w = vc * denom;
    return to(P3{a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w});
}

using Triangle = std::array<P3, 3>;

// The triangles of a mesh, positions times `scale`.
std::vector<Triangle> trianglesOf(tovikHalfMesh& mesh, double scale)
{
    std::vector<Triangle> triangles;
    std::vector<int> faces, corners;
    mesh.getFaceIds(faces);
    for (int f : faces) {
        corners.clear();
        mesh.getFaceVertices(f, corners);
        Triangle t;
        for (int k = 0; k < 3; ++k) {
            const float* q = mesh.getVGeomPtr(corners[size_t(k)])->position();
            t[size_t(k)] = {q[0] * scale, q[1] * scale, q[2] * scale};
        }
        triangles.push_back(t);
    }
    return triangles;
}

// Triangles in cubes of `cell` mm, each triangle in every cube its bounding
// box meets.
struct TriangleGrid {
    double cell;
    std::vector<Triangle> triangles;
    std::map<std::array<long, 3>, std::vector<int>> cubes;

    TriangleGrid(std::vector<Triangle> all, double cellSize) : cell(cellSize), triangles(std::move(all))
    {
        for (std::size_t index = 0; index < triangles.size(); ++index) {
            const Triangle& t = triangles[index];
            std::array<long, 3> lo, hi;
            for (int i = 0; i < 3; ++i) {
                lo[size_t(i)] = cube(std::min({t[0][size_t(i)], t[1][size_t(i)], t[2][size_t(i)]}));
                hi[size_t(i)] = cube(std::max({t[0][size_t(i)], t[1][size_t(i)], t[2][size_t(i)]}));
            }
            for (long x = lo[0]; x <= hi[0]; ++x)
                for (long y = lo[1]; y <= hi[1]; ++y)
                    for (long z = lo[2]; z <= hi[2]; ++z)
                        cubes[{x, y, z}].push_back(int(index));
        }
    }
    long cube(double v) const { return long(std::floor(v / cell)); }

    // Nearest distance from p to the surface: the cubes round p's, ring by
    // ring, until the rings searched cover the best distance found.
    double distance(const P3& p) const
    {
        const long c[3] = {cube(p[0]), cube(p[1]), cube(p[2])};
        double best = 1e300;
        for (long ring = 0; ring < 200; ++ring) {
            for (long x = c[0] - ring; x <= c[0] + ring; ++x)
                for (long y = c[1] - ring; y <= c[1] + ring; ++y)
                    for (long z = c[2] - ring; z <= c[2] + ring; ++z) {
                        if (std::max({std::labs(x - c[0]), std::labs(y - c[1]), std::labs(z - c[2])}) != ring)
                            continue;
                        auto it = cubes.find({x, y, z});
                        if (it == cubes.end())
                            continue;
                        for (int t : it->second)
                            best = std::min(best,
                                            pointTriangleDistance(p, triangles[size_t(t)][0], triangles[size_t(t)][1],
                                                                  triangles[size_t(t)][2]));
                    }
            if (best <= double(ring) * cell)
                break;
        }
        return best;
    }
};

struct Deviation {
    double largest = 0.0;
    double mean = 0.0;
};

// How far a decimated surface lies from the original: the vertices, edge
// midpoints and centroid of every decimated triangle, each to its nearest
// point of the original.
Deviation deviation(const std::vector<Triangle>& decimated, const TriangleGrid& original)
{
    Deviation d;
    double sum = 0.0;
    long samples = 0;
    for (const Triangle& q : decimated) {
        const P3 points[7] = {
            q[0],
            q[1],
            q[2],
            {(q[0][0] + q[1][0]) / 2, (q[0][1] + q[1][1]) / 2, (q[0][2] + q[1][2]) / 2},
            {(q[1][0] + q[2][0]) / 2, (q[1][1] + q[2][1]) / 2, (q[1][2] + q[2][2]) / 2},
            {(q[2][0] + q[0][0]) / 2, (q[2][1] + q[0][1]) / 2, (q[2][2] + q[0][2]) / 2},
            {(q[0][0] + q[1][0] + q[2][0]) / 3, (q[0][1] + q[1][1] + q[2][1]) / 3, (q[0][2] + q[1][2] + q[2][2]) / 3}};
        for (const P3& p : points) {
            const double distance = original.distance(p);
            d.largest = std::max(d.largest, distance);
            sum += distance;
            ++samples;
        }
    }
    d.mean = samples ? sum / double(samples) : 0.0;
    return d;
}

// The peer's decimation of `mesh` (positions as stored) keeping `keep` of
// its triangles; the result's positions times `scale`.
struct PeerRun {
    std::string failure; // empty when the peer ran
    double seconds = 0.0;
    std::size_t trianglesIn = 0;
    std::vector<Triangle> triangles;
};

PeerRun runPeer(tovikHalfMesh& mesh, double keep, double scale)
{
    PeerRun run;
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_decimate";
    std::filesystem::create_directories(dir, error);
    const std::string input = (dir / "input.obj").string(), output = (dir / "output.obj").string();
    {
        std::ofstream obj(input);
        std::vector<int> ids, corners, faces;
        mesh.getVertexIds(ids);
        std::map<int, std::size_t> index;
        obj.precision(9);
        for (int id : ids) {
            const float* p = mesh.getVGeomPtr(id)->position();
            obj << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
            index[id] = index.size() + 1;
        }
        mesh.getFaceIds(faces);
        for (int f : faces) {
            corners.clear();
            mesh.getFaceVertices(f, corners);
            obj << 'f';
            for (int c : corners)
                obj << ' ' << index[c];
            obj << '\n';
        }
        if (!obj) {
            run.failure = "cannot write " + input;
            return run;
        }
    }
    std::filesystem::remove(output, error);
    const std::string command = "/usr/bin/python3 '" TOVIK_DECIMATE_PEER "' '" + input + "' '" + output + "' "
        + std::to_string(1.0 - keep) + " 2>&1";
    std::string printed;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            printed += buffer;
        if (pclose(pipe) != 0) {
            run.failure = "the peer failed (python3-vtk9 installed?): " + printed;
            return run;
        }
    } else {
        run.failure = "cannot start /usr/bin/python3";
        return run;
    }
    std::istringstream lines(printed);
    std::string word;
    std::size_t out = 0;
    while (lines >> word) {
        if (word == "seconds")
            lines >> run.seconds;
        else if (word == "triangles")
            lines >> run.trianglesIn >> out;
    }
    std::ifstream obj(output);
    std::vector<P3> points;
    std::string line;
    while (std::getline(obj, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "v") {
            P3 p;
            fields >> p[0] >> p[1] >> p[2];
            points.push_back({p[0] * scale, p[1] * scale, p[2] * scale});
        } else if (kind == "f") {
            std::size_t a, b, c;
            fields >> a >> b >> c;
            if (!fields || a < 1 || b < 1 || c < 1 || a > points.size() || b > points.size() || c > points.size()) {
                run.failure = "the peer wrote a face this bench cannot read: " + line;
                return run;
            }
            run.triangles.push_back({points[a - 1], points[b - 1], points[c - 1]});
        }
    }
    if (run.triangles.size() != out)
        run.failure = "the peer's result was not read whole";
    return run;
}

// The head at level 6, decimated to 10 %, against the original.
int headBench()
{
    std::unique_ptr<tovikAcquisition> volume = loadBenchRealHead("bench_decimate");
    if (!volume)
        return 1;

    // The builder's sphere at level 6 in the normalised frame, shrunk onto
    // the scalp (1 mm = 2 / E in that frame).
    double e[3], E = 0.0;
    for (std::uint16_t i = 0; i < 3; ++i) {
        e[i] = volume->getDimensions(i) * volume->getPixelSpacing(i);
        E = std::max(E, e[i]);
    }
    const float R = float(0.55 * E);
    HeadSurfaceBuilder builder;
    tovikHalfMesh original, mesh;
    for (tovikHalfMesh* m : {&original, &mesh}) {
        builder.makeIcosphere(*m, R, float(e[0] / 2), float(e[1] / 2), float(e[2] / 2), 6);
        m->computeNormals();
        std::vector<int> ids;
        m->getVertexIds(ids);
        for (int id : ids) {
            float* p = m->getVGeomPtr(id)->position();
            for (int i = 0; i < 3; ++i)
                p[i] = float((p[i] / e[i] * 2.0 - 1.0) * (e[i] / E));
        }
        builder.shrinkToThreshold(*volume, *m, false, 30.0f, R);
        m->computeNormals();
    }
    std::vector<int> before;
    mesh.getFaceIds(before);
    std::string originalProblem;
    const bool originalConsistent = original.checkConsistency(&originalProblem);
    Decimate decimate;
    decimate.setMesh(&mesh);
    const double t0 = getTimeSeconds();
    decimate.run(FLT_MAX, 10.0f);
    const double t1 = getTimeSeconds();
    std::vector<int> after;
    mesh.getFaceIds(after);

    const double scale = E / 2.0;
    const TriangleGrid grid(trianglesOf(original, scale), 4.0);
    const Deviation ours = deviation(trianglesOf(mesh, scale), grid);
    const PeerRun peer = runPeer(original, 0.1, scale);
    std::string problem;
    const bool consistent = mesh.checkConsistency(&problem);
    std::printf("real head at level 6: %zu triangles -> %zu\n", before.size(), after.size());
    if (!peer.failure.empty())
        std::printf("peer not run: %s\n", peer.failure.c_str());
    std::printf("%-40s %10s %10s %10s %10s\n", "", "tovik", "peer", "ratio", "bound");
    std::printf("%-40s %10zu", "triangles after", after.size());
    if (peer.failure.empty())
        std::printf(" %10zu", peer.triangles.size());
    std::printf("\n%-40s %10.3f", "decimation (s)", t1 - t0);
    if (peer.failure.empty())
        std::printf(" %10.3f %10.2f", peer.seconds, peer.seconds > 0 ? (t1 - t0) / peer.seconds : 0.0);
    std::printf("\n");
    const Deviation theirs = peer.failure.empty() ? deviation(peer.triangles, grid) : Deviation{};
    auto row = [&](const char* name, double our, double their, double bound) {
        std::printf("%-40s %10.2f", name, our);
        if (peer.failure.empty())
            std::printf(" %10.2f %10.2f", their, their > 0 ? our / their : 0.0);
        else
            std::printf(" %10s %10s", "", "");
        std::printf(" %10.2f\n", bound);
    };
    row("largest distance to the original (mm)", ours.largest, theirs.largest, 3.0);
    row("mean distance to the original (mm)", ours.mean, theirs.mean, 0.3);
    std::printf("surface before decimation: %s%s\n", originalConsistent ? "ok" : "broken: ", originalProblem.c_str());
    std::printf("surface after decimation: %s%s\n", consistent ? "ok" : "broken: ", problem.c_str());
    return consistent || !originalConsistent ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "head")
        return headBench();
    const int level = argc > 1 ? std::min(8, std::max(3, std::atoi(argv[1]))) : 6;
    const meshfixtures::Surface sphere = meshfixtures::icosphere(level);
    // An order in which every triangle can join the growing surface, found
    // once outside the timing: the timed build is the mesh's work alone.
    std::vector<int> order;
    {
        tovikHalfMesh scratch;
        meshfixtures::build(scratch, sphere, &order);
    }

    tovikHalfMesh mesh;
    const double b0 = getTimeSeconds(), p0 = getProcessorSeconds();
    std::vector<VertexID> ids;
    ids.reserve(sphere.points.size());
    for (const auto& p : sphere.points)
        ids.push_back(meshfixtures::addPoint(mesh, p[0], p[1], p[2]));
    for (int f : order) {
        const auto& t = sphere.triangles[size_t(f)];
        if (meshfixtures::addCCW(mesh, ids[size_t(t[0])], ids[size_t(t[1])], ids[size_t(t[2])]) < 0) {
            std::fprintf(stderr, "addFace refused a triangle\n");
            return 1;
        }
    }
    const double b1 = getTimeSeconds(), p1 = getProcessorSeconds();

    std::vector<int> before;
    mesh.getFaceIds(before);
    Decimate decimate;
    decimate.setMesh(&mesh);
    const double t0 = getTimeSeconds(), q0 = getProcessorSeconds();
    decimate.run(FLT_MAX, 10.0f);
    const double t1 = getTimeSeconds(), q1 = getProcessorSeconds();
    std::vector<int> after;
    mesh.getFaceIds(after);

    std::string problem;
    const bool consistent = mesh.checkConsistency(&problem);
    std::printf("icosphere level %d: %zu vertices, %zu triangles -> %zu\n", level, sphere.points.size(), before.size(),
                after.size());
    std::printf("%-34s %10s %14s %10s\n", "", "tovik (s)", "processor (s)", "target");
    std::printf("%-34s %10.3f %14.3f\n", "build", b1 - b0, p1 - p0);
    std::printf("%-34s %10.3f %14.3f\n", "decimate to 10 %", t1 - t0, q1 - q0);
    std::printf("%-34s %10.3f %14.3f %10s\n", "build + decimate", (b1 - b0) + (t1 - t0), (p1 - p0) + (q1 - q0),
                level == 6 ? "< 0.3" : "");
    tovikHalfMesh original;
    meshfixtures::build(original, sphere, nullptr);
    const PeerRun peer = runPeer(original, 0.1, 1.0);
    if (peer.failure.empty())
        std::printf("%-34s %10.3f %14s   %zu -> %zu triangles; ours / peer %.2f\n", "peer: decimate to 10 %",
                    peer.seconds, "", peer.trianglesIn, peer.triangles.size(),
                    peer.seconds > 0 ? (t1 - t0) / peer.seconds : 0.0);
    else
        std::printf("peer not run: %s\n", peer.failure.c_str());
    std::printf("connectivity after decimation: %s%s\n", consistent ? "ok" : "broken: ", problem.c_str());
    std::printf("result digest: %016llx\n", static_cast<unsigned long long>(digest(mesh)));
    return consistent ? 0 : 1;
}
