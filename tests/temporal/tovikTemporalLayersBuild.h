#ifndef TOVIKTEMPORALLAYERSBUILD_H
#define TOVIKTEMPORALLAYERSBUILD_H

// The temporal layers of a phantom built as the dialog builds them, for the
// tests of the layers and of their vertex file.

#include "HeadSurfaceBuilder.h"
#include "tovikControl.h"
#include "tovikTemporalFixtures.h"
#include "tovikTemporalRegion.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const int kCut = 40;

struct Build {
    std::unique_ptr<tovikAcquisition> volume;
    HeadSurfaceBuilder builder;
    std::unique_ptr<tovikHalfMesh> mesh;
    std::vector<int> faces;
    std::vector<std::vector<float>> triangles{tovikControl::layerSlotCount};
    std::vector<std::vector<float>> loops{tovikControl::layerSlotCount};
    std::set<int> expectedRemoved;
    int count = -1;

    // The head surface of the phantom, picks on the vertices nearest to
    // (azimuth, polar) (60, polarA) and (115, polarB), given as the shared
    // cursor on those points.
    Build(std::unique_ptr<tovikAcquisition> v, const std::string& vertexFile, bool estimate, float polarA, float polarB)
        : volume(std::move(v))
    {
        mesh.reset(builder.buildHeadSurface(*volume, kCut, 100, false));
        if (!mesh)
            return;
        mesh->getFaceIds(faces);
        const int a = temporal::vertexNearAngles(*mesh, 60, polarA);
        const int b = temporal::vertexNearAngles(*mesh, 115, polarB);
        const VertexGeometry& ga = *mesh->getVGeomPtr(a);
        const VertexGeometry& gb = *mesh->getVGeomPtr(b);
        const tovikTemporalRegion region = tovikTemporalRegion::fromBoundingAngles(ga[9], ga[10], gb[9], gb[10]);
        expectedRemoved = temporal::facesTouching(*mesh, faces, region);
        std::vector<std::array<float, 3>> picks(2);
        // The meshes share the cursor's frame: a vertex's position is the
        // cursor on it.
        for (const auto& [pick, g] : {std::make_pair(&picks[0], &ga), std::make_pair(&picks[1], &gb)})
            *pick = {(*g)[0], (*g)[1], (*g)[2]};
        int thickness = 4;
        count = builder.buildTemporalLayers(*volume, *mesh, triangles.data(), loops.data(), picks, thickness, estimate,
                                            vertexFile);
    }
    std::set<int> inactiveFaces() const
    {
        std::set<int> inactive;
        for (int f : faces)
            if (!mesh->getFace(f)->active)
                inactive.insert(f);
        return inactive;
    }
};

inline std::string outputPath(const std::string& name)
{
    return std::string(TOVIK_TEST_OUTPUT_DIR) + "/" + name;
}

} // namespace

#endif
