// Decimates a level-6 icosphere (40,962 vertices, 81,920 triangles) to 10 %
// of its triangles and prints the time next to the target.

#include "Decimate.h"
#include "tovikHalfMesh.h"
#include "tovikMeshFixtures.h"
#include "tovikTime.h"

#include <cfloat>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

int main()
{
    const meshfixtures::Surface sphere = meshfixtures::icosphere(6);
    tovikHalfMesh mesh;
    const double b0 = getTimeSeconds();
    meshfixtures::build(mesh, sphere);
    const double b1 = getTimeSeconds();

    std::vector<int> before;
    mesh.getFaceIds(before);
    Decimate decimate;
    decimate.setMesh(&mesh);
    const double t0 = getTimeSeconds();
    const std::clock_t c0 = std::clock();
    decimate.run(FLT_MAX, 10.0f);
    const std::clock_t c1 = std::clock();
    const double t1 = getTimeSeconds();
    std::vector<int> after;
    mesh.getFaceIds(after);

    std::string problem;
    const bool consistent = mesh.checkConsistency(&problem);
    std::printf("icosphere level 6: %d vertices, %zu triangles (built in %.3f s)\n",
                mesh.getVertexCount() + static_cast<int>((before.size() - after.size()) / 2), before.size(), b1 - b0);
    std::printf("%-34s %10s %10s\n", "", "tovik", "target");
    std::printf("%-34s %10.3f %10s\n", "decimate to 10 % (s, wall)", t1 - t0, "< 1.0");
    // On a loaded machine the processor time is the steadier figure.
    std::printf("%-34s %10.3f %10s\n", "decimate to 10 % (s, processor)", double(c1 - c0) / CLOCKS_PER_SEC, "< 1.0");
    std::printf("%-34s %10zu %10zu\n", "triangles left", after.size(), before.size() / 10);
    std::printf("connectivity after decimation: %s%s\n", consistent ? "ok" : "broken: ", problem.c_str());
    return consistent ? 0 : 1;
}
