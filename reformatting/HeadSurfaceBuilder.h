#ifndef HEADSURFACEBUILDER_H
#define HEADSURFACEBUILDER_H

// Builds the triangle surface that wraps the head, fits it onto the
// meninges and peels it into the depth layers of curvilinear reformatting.
//
// Frames, for axis i with d_i voxels of spacing s_i mm, extent
// e_i = d_i s_i, largest extent E and aspect r_i = e_i / E:
//   physical    p_i: millimetres from the volume's corner, in [0, e_i];
//   normalised  n_i = (p_i / e_i * 2 - 1) * r_i = 2 p_i / E - r_i, in
//               [-r_i, r_i]: a uniform scale of millimetres (1 mm is 2 / E);
//               every mesh handed out is in this frame;
//   voxel       v_i = (n_i / r_i + 1) * 0.5 * d_i, voxels from the corner
//               (no half-voxel offset); the cutting plane is v_z constant.
// Vertex normals (VertexGeometry floats 6..8) are unit vectors pointing out
// of the head; floats 9 and 10 hold the azimuth and polar angle in whole
// degrees seen from the sphere's centre when it was made.
//
// Meshes returned by the builds are new and belong to the caller. The
// snapshot maps hold the fitted surface of the last layer build for the
// OBJ export. No Qt, no GL; GUI thread only.

#include "tovikControl.h"
#include "tovikHalfMesh.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class tovikAcquisition;
class tovikLayerRecorder;
class tovikTemporalRegion;
struct tovikVolumeFrame;

class HeadSurfaceBuilder {
public:
    typedef std::array<float, 11> Block;
    struct CreatedVertex {
        VertexGeometry* geometry;
        VertexID id;
    };

    HeadSurfaceBuilder();
    ~HeadSurfaceBuilder();

    // Vertex id -> 11 floats, [0..2] the position (normalised frame) or the
    // normal, the rest zero. Refilled by every layer build, read by writeOBJ.
    std::map<int, Block> positionSnapshot;
    std::map<int, Block> normalSnapshot;
    // Dura-mater thickness (mm) used by the last meninges fit.
    int fittedDuraThickness = 0;
    // The last layer build's step (mm between layers) and the layer lying
    // on its fitted surface: layer k >= 1 lies (k - zeroDepthLayer) *
    // layerStep mm under the fitted surface (negative: outside it).
    float layerStep = 0.0f;
    int zeroDepthLayer = 0;

    // ---- Head surface ---------------------------------------------------------
    // A level-3 icosphere of radius 0.55 E round the volume's centre, cut
    // below the axial plane v_z = cutPosition, every vertex pulled inward
    // along its radius to the first sample at the threshold (>= threshold,
    // or <= with stopAtOrBelow), the cut edge smoothed. Returns null (after
    // a message on the error stream) when no ray meets the threshold: there
    // is no head to wrap. When the plane does not cut the sphere the sphere
    // stays whole (reported).
    tovikHalfMesh* buildHeadSurface(const tovikAcquisition& volume, int cutPosition, int threshold, bool stopAtOrBelow);
    // The head surface the user asks for: at `threshold`, unless that is 0
    // or leaves no sample below it (every voxel would be head), in which case
    // at the volume's head/background split (tovikVolumeHistogram::otsuLevel;
    // automatic set). Refused (null mesh, the reason in refusal) when no ray
    // meets the threshold or when more than half of the vertices lie on the
    // volume's boundary: the surface then wraps the box, not the head.
    struct HeadSurface {
        tovikHalfMesh* mesh = nullptr; // the caller's
        int threshold = 0; // the threshold used
        bool automatic = false; // taken from the volume's histogram
        double onBoundary = 0.0; // share of vertices on the volume's boundary
        std::string refusal; // empty unless refused
        std::string unsaved; // why the surface's file was not written; empty when it was
    };
    HeadSurface buildHeadSurfaceFor(const tovikAcquisition& volume, int cutPosition, int threshold);
    // The level a head surface is built at for the user's `threshold`: the
    // threshold itself, or the head/background split when it is 0 or leaves no
    // sample below it (automatic then set, when given).
    static int surfaceThreshold(const tovikAcquisition& volume, int threshold, bool* automatic = nullptr);
    // Share of the mesh's vertices within 1.5 voxels (and 1.5 mm) of a face
    // of the volume's box.
    static double shareOnVolumeBoundary(const tovikAcquisition& volume, tovikHalfMesh& mesh);
    // The same without the cut and the smoothing: a closed surface.
    tovikHalfMesh* buildShrinkWrapSurface(const tovikAcquisition& volume, int threshold, bool stopAtOrBelow);
    // Wavefront OBJ: "v" and "vn" lines from the snapshot maps for every
    // vertex of the active triangles in order of first appearance, then "f"
    // lines. False (after a message on the error stream, with the reason in
    // error when given) when the file cannot be written.
    bool writeOBJ(tovikHalfMesh& mesh, const std::string& fileName, std::string* error = nullptr);

    // ---- Steps of the build (public for the layer code and the tests) --------
    void makeIcosphere(tovikHalfMesh& mesh, float radius, float cx, float cy, float cz, int levels);
    void subdivideTriangle(tovikHalfMesh& mesh, const float p1[3], const float p2[3], const float p3[3],
                           std::vector<CreatedVertex>& created, int levels);
    VertexID findVertexByPosition(const std::vector<CreatedVertex>& created, const float point[3]);
    void computeSphericalAngles(tovikHalfMesh& mesh, float cx, float cy, float cz, float radius);
    // Faces with an edge that meets the plane v_z = cutPosition.
    void collectFacesCrossingCut(tovikHalfMesh& mesh, std::vector<int>& faceIds, int cutPosition, const float aspect[3],
                                 const float dims[3]);
    static bool intersectSegmentPlane(const float normal[3], const float planePoint[3], const float start[3],
                                      const float end[3], float hit[3]);
    // Removes everything below the band of crossing faces; the new boundary
    // runs along the band's lower edge. False, mesh unchanged, when no face
    // below the band is found to start from.
    bool cutMesh(tovikHalfMesh& mesh, const std::vector<int>& crossingFaceIds);
    static float unitNormal(const float u[3], const float v[3], float out[3]);
    // Returns the number of vertices whose ray met the threshold.
    int shrinkToThreshold(const tovikAcquisition& volume, tovikHalfMesh& mesh, bool stopAtOrBelow, float threshold,
                          float maxDistance);
    void smoothBoundary(tovikHalfMesh& mesh, int passes);

    // ---- Automatic layers --------------------------------------------------------
    // Layer 0: the head surface 5 mm outward; then the surface is fitted onto
    // the meninges (fitMeninges with duraThickness, estimated first when
    // estimateThickness is set, and written back), smoothed, snapshotted, and
    // stepped inward by half the mean spacing per layer from 5 mm outside
    // until 41 mm are covered. Appends each layer's triangles (9 floats per
    // active face, corners in getFaceVertices order) and boundary loop (3
    // floats per boundary vertex from the outer-loop half-edge) to
    // triangleLayers[k] and loopLayers[k] (tovikControl::layerSlotCount entries each).
    // Returns the number of layers written; recording stops at the capacity
    // (reported). The mesh is left at the last layer.
    int buildAutomaticLayers(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                             std::vector<float>* triangleLayers, std::vector<float>* loopLayers, int& duraThickness,
                             bool estimateThickness);
    // The same on the shared state: the thickness and the skip-measuring
    // flag come from tovikControl (the estimate, when made, is written back
    // to tovikControl::duraThickness), the count goes to
    // tovikControl::crLayerCount and tovikControl::pickedPoints is emptied.
    // Returns the count.
    int buildAutomaticLayers(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                             tovikControl::LayerArray& triangleLayers, tovikControl::LayerArray& loopLayers);
    // The peeling both layered modes share, on a surface whose layers the
    // recorder has taken: layer 0 the surface 5 mm outward; then `fit`
    // (the mode's meninges fit), two smoothing passes, new normals and the
    // snapshot; then layers 1, 2, ... inward by half the mean spacing w
    // each, from the first whole number of steps at or beyond `start` mm
    // outside the fitted surface (so that a layer, zeroDepthLayer, lies on
    // it), until `range` mm are covered. Returns the number of layers
    // written; sets layerStep and zeroDepthLayer.
    int peelLayers(tovikHalfMesh& mesh, const std::set<int>& vertexSet, const tovikVolumeFrame& frame,
                   tovikLayerRecorder& recorder, float start, float range, const std::function<void()>& fit);
    // The vertices of the mesh's faces (faces receives the face ids).
    static std::set<int> verticesOfFaces(tovikHalfMesh& mesh, std::vector<int>& faces);
    // Moves each vertex of the set by distance mm along its vertex normal.
    void displaceAlongNormals(tovikHalfMesh& mesh, const std::set<int>& vertexSet, float distance,
                              const float spacing[3], const float aspect[3], const float dims[3]);
    // Each vertex of the active faces to the mean of its ring neighbours, all
    // at once, `passes` times. Normals are not updated.
    void laplacianSmooth(tovikHalfMesh& mesh, int passes);
    void takeSnapshot(tovikHalfMesh& mesh);

    // ---- Meninges ----------------------------------------------------------------
    // Moves every vertex inward along its normal to the darkest valley of its
    // profile on a blurred copy of the volume, never further than
    // duraThickness mm; with estimateThickness the thickness is first
    // estimated from the top of the head and written to duraThickness.
    void fitMeninges(const tovikAcquisition& acquisition, tovikHalfMesh& mesh, int& duraThickness,
                     bool estimateThickness);
    // The same on the shared state (tovikControl::duraThickness, written back
    // when estimated; tovikControl::skipMeasuring; tovikControl::pickedPoints
    // emptied).
    void fitMeninges(const tovikAcquisition& acquisition, tovikHalfMesh& mesh);
    void fitVertexToMeninges(const std::uint16_t* blurred, tovikHalfMesh& mesh, VertexID id, const float dims[3],
                             const float spacing[3], const float aspect[3], int duraThickness);
    // Peaks, and valleys at or below the 40th percentile (written to
    // percentile; 0 for an empty profile).
    static void findProfileExtrema(const std::vector<float>& profile, std::vector<int>& peaks,
                                   std::vector<int>& valleys, float& percentile);
    // Mean depth (mm, truncated) of the darkest profile valley of the
    // vertices whose polar angle is below 60 degrees; `fallback` when there
    // is none.
    int estimateDuraThickness(tovikHalfMesh& mesh, const std::set<int>& vertexSet, const std::uint16_t* blurred,
                              const float dims[3], const float spacing[3], const float aspect[3], int fallback);
    // The blurred copy of the volume the meninges fits read their profiles
    // from: the Gaussian of gaussianBlurVolume with sigma 2 mm and a radius
    // of 4 mm along every axis (millimetreBlurInVoxels; 2 and 4 voxels at
    // 1 mm), so that the dark band under the skull is smoothed alike on any
    // grid. The caller owns the samples; null for a volume without samples.
    static std::unique_ptr<std::uint16_t[]> blurForMeninges(const tovikAcquisition& acquisition);
    // Blurred samples every millimetre from p (mm) along -normal, C = 0 ..
    // count - 1; samples outside the volume are skipped (no gap).
    static std::vector<float> sampleProfile(const std::uint16_t* blurred, const float p[3], const float normal[3],
                                            int count, const float dims[3], const float spacing[3]);

    // ---- Temporal layers ---------------------------------------------------------
    // The automatic layers with the temporal region cut out. pickedPoints are
    // 3D cursor positions, whose frame (tovikCursorFrame) is the normalised
    // frame of the meshes; the first two are matched to their nearest
    // surface vertices, whose angles bound the region (see
    // tovikTemporalRegion). The region's faces are deactivated, layer 0 is
    // recorded 5 mm outward, the surface is fitted by fitMeningesTemporal,
    // smoothed, snapshotted and stepped inward by half the mean spacing per
    // layer from 7 mm outside until 60 mm are covered (121 layers at 1 mm).
    // Storage as in buildAutomaticLayers, every loop listing the boundary of
    // the remaining faces in the order of cutTemporalRegion. Returns the
    // number of layers written; 0, with a message on the error stream and the
    // mesh and layers untouched, for fewer than two points, a volume without
    // samples or a region that does not cut one notch into the boundary.
    int buildTemporalLayers(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                            std::vector<float>* triangleLayers, std::vector<float>* loopLayers,
                            const std::vector<std::array<float, 3>>& pickedPoints, int& duraThickness,
                            bool estimateThickness, const std::string& vertexFile = "head.txt");
    // The same on the shared state: the first two tovikControl::pickedPoints
    // (x, y, z), tovikControl::duraThickness (written back when estimated)
    // and tovikControl::skipMeasuring; the count goes to
    // tovikControl::crLayerCount unless the build was refused (the count
    // then stays). The picked points are not changed. Returns the count, 0
    // for a refusal.
    int buildTemporalLayers(const tovikAcquisition& acquisition, tovikHalfMesh& mesh,
                            tovikControl::LayerArray& triangleLayers, tovikControl::LayerArray& loopLayers);
    // Points (normalised frame) -> nearest vertices of vertexSet -> region;
    // deactivates the faces round the region's vertices and writes the
    // boundary of the remaining faces to boundaryIds (each vertex once). False
    // (reported; no face deactivated) when no vertex lies in the region or
    // the boundary cannot be traced.
    bool cutTemporalRegion(tovikHalfMesh& mesh, const std::set<int>& vertexSet, const float firstPoint[3],
                           const float secondPoint[3], tovikTemporalRegion& region, std::vector<int>& boundaryIds);
    // Adds the triangles round one vertex (never the outer-loop record).
    void collectVertexFaces(tovikHalfMesh& mesh, VertexID id, std::set<int>& faceSet);
    // Appends the loop that runs from where the removed (inactive) faces
    // leave the old boundary along their inner edge and back along the old
    // boundary. False (reported, nothing appended) when the removed faces
    // leave no start and end on the old boundary, when the walk does not
    // close, or when it would list a vertex twice.
    bool traceRegionBoundary(const std::set<int>& removedFaces, std::vector<int>& boundaryIds, tovikHalfMesh& mesh);

    // ---- Temporal meninges fitting ---------------------------------------------------
    // fitVertexToMeninges for every vertex of vertexSet, then the flanks (the
    // 30-degree strips beside the region) reworked by brightness class, and
    // the positions of the other active vertices written to vertexFile (one
    // "x y z" line each, normalised frame; a failed write is reported on the
    // error stream, leaves any earlier file as it was, and the fitting goes
    // on).
    void fitMeningesTemporal(const tovikAcquisition& acquisition, tovikHalfMesh& mesh, const std::set<int>& vertexSet,
                             const tovikTemporalRegion& region, int& duraThickness, bool estimateThickness,
                             const std::string& vertexFile = "head.txt");
    // Vertices with minPolar <= polar <= 180 whose unwrapped azimuth lies
    // within margin degrees before minAzimuth or after maxAzimuth.
    std::vector<int> collectFlankVertices(tovikHalfMesh& mesh, const std::set<int>& vertexSet,
                                          const tovikTemporalRegion& region, float margin);
    // The strip of the first flank vertex is the near side, the other the far.
    void splitFlanks(tovikHalfMesh& mesh, const std::vector<int>& flankList, const tovikTemporalRegion& region,
                     std::set<int>& nearSide, std::set<int>& farSide);
    // Bin v counts the samples of value v, 1 .. the largest (zeros left out).
    static std::vector<std::size_t> buildHistogram(const std::uint16_t* samples, std::size_t count);
    // Smallest v whose share of the non-zero samples at or below it reaches
    // 60 %; 0 for a volume of zeros.
    static int computeBrightThreshold(const std::uint16_t* blurred, const float dims[3]);
    // More than 5 of 15 points spread over the triangle read >= threshold;
    // points outside the volume are not read and count as dark.
    bool isBrightFace(tovikHalfMesh& mesh, int faceId, const tovikVolumeFrame& frame, const std::uint16_t* blurred,
                      int threshold);
    // Classifies the side's triangles, grows dark faces from them and bright
    // faces over the tagged vertices, and adds the grown faces' vertices to
    // sideSet.
    void growFlankRegion(tovikHalfMesh& mesh, std::set<int>& sideSet, const tovikVolumeFrame& frame,
                         const std::uint16_t* blurred, int threshold, const tovikTemporalRegion& region);
    void classifyFlankFaces(tovikHalfMesh& mesh, const std::set<int>& sideSet, const tovikVolumeFrame& frame,
                            const std::uint16_t* blurred, int threshold, std::set<int>& visited, std::set<int>& dark,
                            std::set<int>& bright);
    void growDarkFaces(tovikHalfMesh& mesh, std::set<int>& visited, std::set<int>& dark, std::set<int>& bright,
                       const tovikVolumeFrame& frame, const std::uint16_t* blurred, int threshold,
                       const tovikTemporalRegion& region);
    void growBrightFaces(tovikHalfMesh& mesh, std::set<int>& visited, std::set<int>& bright,
                         const tovikVolumeFrame& frame, const std::uint16_t* blurred, int threshold,
                         const tovikTemporalRegion& region);
    // The five vertex classes of one side (all emptied first).
    void classifyFlankVertices(tovikHalfMesh& mesh, const std::set<int>& activeSet, const std::set<int>& sideSet,
                               float minPolar, std::set<int>& border, std::set<int>& lowerBand,
                               std::set<int>& upperBand, std::set<int>& row, std::set<int>& rest);
    void collectNotchBorder(tovikHalfMesh& mesh, const std::set<int>& activeSet, const std::set<int>& sideSet,
                            std::set<int>& border);
    void splitByPolarAngle(tovikHalfMesh& mesh, const std::set<int>& sideSet, float minPolar, std::set<int>& lowerBand,
                           std::set<int>& upperBand);
    void splitByAdjacency(tovikHalfMesh& mesh, const std::set<int>& lowerBand, const std::set<int>& upperBand,
                          std::set<int>& row, std::set<int>& rest);
    // The per-band moves of the flank rework, inward along the normals by
    // millimetres computed from the valley depth and duraThickness.
    void adjustUpperFlank(tovikHalfMesh& mesh, const std::set<int>& upperBand, const std::set<int>& border,
                          const tovikVolumeFrame& frame, int duraThickness);
    void adjustFlankRow(tovikHalfMesh& mesh, const std::set<int>& row, const std::set<int>& border,
                        const std::uint16_t* blurred, const tovikVolumeFrame& frame, int duraThickness);
    // Brings every rest vertex that lies above the plane through its nearest
    // row vertex (on the side its normal, fixed by the side, points to) down
    // onto it; the vertices under the plane keep their fitted place. False
    // (reported, nothing moved) for a side without a border vertex, or with
    // rest vertices but no row.
    bool flattenLowerFlank(tovikHalfMesh& mesh, const std::set<int>& border, const std::set<int>& rest,
                           const std::set<int>& row, const tovikTemporalRegion& region);
    // The flank rework moves by multiples of the thickness. Those moves
    // reach the meninges where the plain fit stopped short of them at the
    // thickness, but a vertex that already lay on the darkest valley of its
    // profile (the thickness estimated from the top of the head is about
    // the depth of that valley) would be carried past it into the cortex.
    // So every vertex of sideSet with a valley (fitFound) that now lies
    // deeper along its normal than its valley depth, measured from its place
    // before the fitting (unfitted: millimetres from the volume's corner), is
    // brought back out to that depth; a vertex without one keeps the rules'
    // moves. Returns the number of vertices brought back.
    int limitFlankDepths(tovikHalfMesh& mesh, const std::set<int>& sideSet,
                         const std::map<int, std::array<float, 3>>& unfitted, const tovikVolumeFrame& frame);
    // Tagged vertices of activeSet whose valley depth lies within limit mm of
    // duraThickness move by the difference and lose the tag.
    void completeClampedVertices(tovikHalfMesh& mesh, const std::set<int>& activeSet, const tovikVolumeFrame& frame,
                                 int duraThickness, int limit);
};

#endif
