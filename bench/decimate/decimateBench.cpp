// Builds an icosphere of the given level (default 6: 40,962 vertices,
// 81,920 triangles) through the mesh's own addVertex and addFace, then
// decimates it to 10 % of its triangles; prints the build, the decimation
// and both together, wall and processor times, next to the target.
//
// usage: bench_decimate [level]   (3 to 8)

#include "Decimate.h"
#include "tovikHalfMesh.h"
#include "tovikMeshFixtures.h"
#include "tovikTime.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char** argv)
{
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
    std::printf("connectivity after decimation: %s%s\n", consistent ? "ok" : "broken: ", problem.c_str());
    std::printf("result digest: %016llx\n", static_cast<unsigned long long>(digest(mesh)));
    return consistent ? 0 : 1;
}
