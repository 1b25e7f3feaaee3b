#ifndef TOVIKLAYERRECORDER_H
#define TOVIKLAYERRECORDER_H

#include "tovikHalfMesh.h"

#include <string>
#include <vector>

// Records the reformatting layers of one build into arrays of
// tovikControl::layerSlotCount slots (the shared state's, or a caller's of
// that size). Layer k appends to loopLayers[k] the position (x, y, z) of
// every vertex of a boundary loop, in loop order, and to triangleLayers[k]
// the three corners of every recorded face still active, nine floats a
// face, in face order. The loop and the faces are taken once: the layers of
// a build only move the vertices, so a layer is a copy of positions. A layer
// beyond the last slot is left out; the first one left out is reported on
// the error stream under the builder's name. A build starts on empty
// storage: making the recorder empties every slot, so that no layer of an
// earlier build (a longer one, or one of another mode) is drawn beside or
// behind the new ones.
class tovikLayerRecorder {
public:
    tovikLayerRecorder(std::vector<float>* triangleLayers, std::vector<float>* loopLayers, std::string builder);

    // The loop of the mesh's outer boundary: the origin of each half-edge
    // from the outer loop's, following the next links until it comes back
    // (never more steps than the mesh has half-edges).
    void takeOuterLoop(tovikHalfMesh& mesh);
    // The loop through the vertices `ids`, in their order.
    void takeLoop(tovikHalfMesh& mesh, const std::vector<int>& ids);
    // The faces `ids`, in their order, each with its corners in the order
    // getFaceVertices lists them.
    void takeFaces(tovikHalfMesh& mesh, const std::vector<int>& ids);

    // Appends the current positions as layer k; false, and nothing written,
    // for k outside the slots.
    bool record(int k);

private:
    struct Face {
        const tovikMeshFace* face;
        const VertexGeometry* corners[3];
    };

    std::vector<float>* m_triangleLayers;
    std::vector<float>* m_loopLayers;
    std::string m_builder;
    std::vector<const VertexGeometry*> m_loop;
    std::vector<Face> m_faces;
    bool m_reportedFull = false;
};

#endif
