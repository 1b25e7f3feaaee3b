#ifndef TOVIKCONTROL_H
#define TOVIKCONTROL_H

#include "tovikStudyId.h"
#include "vmath.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class tovikAbstractRender;
class tovikHalfMesh;

// Program-wide state shared by the views, renderers, tool panels and the
// reformatting code of every study and tab. Static members only, never
// instantiated; read and written directly on the GUI thread without locking
// (no worker thread may touch it). Start values are given per member; the
// ones not given start as zero, false, null or empty. Every matrix starts as
// the identity, every Vector3f as (0, 0, 0), both quaternions as w 1, (0, 0, 0).
//
// Frames used below:
//   - normalised coordinates: each volume axis mapped to [-1, 1] (x columns,
//     y rows, z slices), scaled per axis by extent / largest extent where
//     the 3D views say so;
//   - texture coordinates: the same axes mapped to [0, 1] (toTexCoord);
//   - Matrix4f is column-major (element of row r, column c at 4c + r).
//
// The two fixed-size arrays are never written past their end: the 9000
// stroke points through appendStrokePoint, the 631 layer slots through
// tovikLayerRecorder (the layer builders and the crop).
class tovikControl {
public:
    tovikControl() = delete;

    static constexpr int layerSlotCount = 631;
    static constexpr int strokePointCapacity = 9000;
    using LayerArray = std::array<std::vector<float>, layerSlotCount>;
    using StrokePoint = std::array<float, 3>;

    // --- Registration: written by the registration 3D renderer when it
    // publishes its result, the main window's tool-panel update and the
    // registration-matrix loader; read by nearly every view.
    // The two ids keep the names the matrix files and the registration views
    // rely on: referenceAcquisitionId is the second (floating, following)
    // volume, floatingAcquisitionId the first (reference) volume. kNoStudy:
    // none.
    static tovikStudyId referenceAcquisitionId;
    static tovikStudyId floatingAcquisitionId;
    static bool registrationDone;
    static vmath::Matrix4f registrationMatrix; // forward matrix, saved in the matrix file
    static vmath::Matrix4f invRegistrationMatrix; // its inverse (shader "inv_registration_matrix")
    static bool registrationMatrixLoaded; // matrix came from a file: no registration run
    static int referenceNoiseThreshold; // of the second (floating) volume
    static vmath::Vector3f landmarkReference;
    static vmath::Vector3f landmarkFloating;
    static bool landmarkSelection; // landmark picking armed in the 2D views
    static std::vector<tovikAbstractRender*> allRenderers; // 3D renderers (types 1, 5), not owned

    // --- Cursor, slices and voxel order: 2D and 3D renderers and widgets,
    // the main window's slice controls.
    static float cursorPosition[3]; // shared 3D cursor, normalised coordinates
    static bool cursorVisible;
    static bool cursorOnSurface;
    static vmath::Vector3f cursor2DPoint; // shared slice point mapped by sliceMatrix2D
    static float sliceCoordX; // axial slice, texture coordinate (2s - 1) / (2n)
    static float sliceCoordY; // coronal slice
    static float sliceCoordZ; // sagittal slice
    static std::uint16_t sliceVoxelX; // axial slice index
    static std::uint16_t sliceVoxelY; // coronal slice index
    static std::uint16_t sliceVoxelZ; // sagittal slice index
    static std::int32_t sliceIndices[3]; // slice index by plane (0 axial, 1 sagittal, 2 coronal)
    static float sliceTexScale[3]; // reference volume's extents / largest extent
    static vmath::Matrix4f sliceMatrix2D; // first volume's texture coords -> second's
    static std::uint32_t voxelOrder; // 0 radiological, 1 neurological (mirrors x)
    static int lastSlicePlane; // -1
    static int slicePlane0Position; // -1
    static int slicePlane1Position; // -1
    static int slicePlane2Position; // -1
    static int slicePlaneAuxPosition; // -1, changed by no operation
    static int focusedViewIndex; // -1
    static int focusedView2DIndex; // -1; plane + 1 of the 2D view pressed last
    static int mouseTool2D; // -1
    static bool windowLevelChanged; // a drag is under way in a 2D view

    // --- Shared 3D view state: pushViewState/pullViewState of the 3D and
    // registration 3D widgets; the two registration maps only by the
    // registration 3D renderer when it publishes its result.
    static vmath::Matrix4f modelViewMatrix3D; // reference centred coords -> floating [-1, 1] cube
    static vmath::Matrix4f projectionMatrix3D; // floating [-1, 1] cube -> reference centred coords
    static vmath::Matrix4f mvpMatrix3D; // box pass model-view-projection
    static vmath::Matrix4f viewRotationMatrix; // zoom (scale) of the view that wrote last
    static vmath::Matrix4f viewRotationCurrent; // its rotation (upper 3 x 3)
    static vmath::Matrix4f viewRotationAccumulated; // its pan (translation)
    static vmath::Quaternion<float> rotationQuaternion; // previous rotation
    static vmath::Quaternion<float> lastRotationQuaternion; // current rotation
    static std::int16_t rotationOwnerView; // -1; renderer id that wrote the view state
    static vmath::Vector3f aspectScale; // extent / largest extent per axis
    static bool pickFromDepthPending;

    // --- Clipping, mark points and measuring: 2D and 3D renderers and
    // widgets, the mouse-tool group, the measuring buttons.
    static vmath::Vector3f clippingPlanePoint; // normalised coordinates, x reversed
    static vmath::Vector3f clippingPlaneNormal;
    static vmath::Vector3f cursorPoint3; // lower clipping-box corner, texture coordinates
    static vmath::Vector3f cursorPoint2; // upper corner
    static vmath::Vector3f cursorPoint1; // lower corner applied by the second volume
    static vmath::Vector3f cursorPoint0; // upper corner applied by the second volume
    static bool synchronizeWithClipping;
    static bool stateMPRSmoothing;
    static bool markPointsMode;
    static bool markPoint1Set;
    static bool markPoint2Set;
    static bool markPointPicked;
    static bool measuringMode;
    static bool measureLineVisible;

    // --- Curvilinear reformatting: the reformatting dialog, the main window,
    // the 3D view's compute, layer, crop and zip operations, the state file.
    static int crMode; // 0 manual, 1 automatic, 2 temporal
    static int manualModeChosen;
    static bool skipMeasuring; // true
    static int crCutPosition; // slice number along z
    static bool crPlaneVisible;
    static bool crComputed;
    static int noiseThreshold; // raw sample value
    static int duraThickness; // millimetres, 0 to 40
    static int crDepth; // 1; layer shown
    static float depthStep; // millimetres per depth step, between layers
    // The layer lying on the fitted surface, depth 0: layer k lies
    // (k - crZeroDepthLayer) * depthStep mm under it. Set by every layer
    // build, 0 before any.
    static int crZeroDepthLayer;
    static float cropRangeStart; // millimetres
    static int crLayerCount; // layer slots filled
    static int cropCount; // layer slots filled by the manual crop
    static LayerArray crLayerLoops; // per layer: boundary loop, x, y, z triples
    static LayerArray crLayerTriangles; // per layer: triangles, nine floats each
    static std::vector<tovikHalfMesh*> crMeshes; // owned through this list
    static tovikHalfMesh* currentCRMesh; // not owning
    static bool cropActive;
    static bool showCropLine; // true
    static bool singleLayer;
    static std::vector<vmath::Vector4f> pickedPoints; // x, y, z used; normalised; at most two
    // The dialog waits for the temporal points: a right press in a 2D or 3D
    // view puts the shared cursor on the point under the mouse, whatever
    // the cursor boxes say, for Pick to take.
    static bool temporalPointPicking;
    static std::vector<vmath::Vector2<float>> cropCurvePlane0;
    static std::vector<vmath::Vector2<float>> cropCurvePlane1;
    static std::vector<vmath::Vector2<float>> cropCurvePlane2;
    static float maxExtent; // largest physical extent, millimetres
    static std::uint16_t* crVolumeData; // crop scratch copy
    static std::uint16_t* crSmoothedVolumeData; // smoothed copy

    // --- Painting over the 3D view: the 3D widget's mouse handlers, the 3D
    // renderer's painting pass and the painting-to-surface code.
    static bool paintMode;
    // Window x and GL window y (from the bottom); the third float stays 0.
    static StrokePoint strokePoints[strokePointCapacity];
    static int strokePointCount;
    static vmath::Matrix4f paintModelViewMatrix;
    static vmath::Matrix4f paintProjectionMatrix;
    static vmath::Matrix4f paintInverseMatrix; // mvp of the painting depth pass
    static int paintViewport[4]; // x, y, width, height
    static float* paintDepthBuffer; // one float per pixel, not owned
    static float paintDepthRange[3]; // eye-space viewing direction
    static float* meshDepthFront; // owned by the 3D renderer
    static float* meshDepthBack; // owned by the 3D renderer
    static float meanSpacing;
    static bool zipState; // true
    static bool zipDone;

    // --- Statistics and display: the study model, main window, 2D views and
    // the 3D view's statistics.
    static int Umax; // largest sample of the last set-up volume
    static std::uint16_t* volumeData; // its equalisation table (Umax + 1 entries), not owned
    static bool cortexMode;
    static float displayMean; // window width, in the current study's values
    static float displayStd; // window level, in the current study's values
    // The current study's views draw the window/level ramp that displayStd
    // and displayMean describe; false while they draw a preset or a curve
    // loaded or edited in the transfer-function editor.
    static bool windowRampDrawn;
    // Grey-matter mean and deviation, then white matter's, in the study's
    // values, of the study (its id; kNoStudy none) the cortical enhancement
    // was computed for; its 2D views show them in cortex mode.
    static float tissueDisplay[4];
    static tovikStudyId tissueDisplayStudy;
    static int blurPeakIntensity;
    static float windowCenterStart;
    static float windowWidthStart;
    static int windowOffset;
    static int registrationTabIndex;
    static float sliceDepth2D[2];

    // --- Progress and overlays: the DICOM folder import and the 3D renderer.
    static std::string progressText;
    static float progressValue;
    static std::vector<int> overlayLines0; // vertex ids of crMeshes[0]
    static std::vector<int> overlayLines1; // vertex ids of crMeshes[0]
    static std::vector<int> overlayLines2; // vertex ids of crMeshes[0]
    static std::vector<int> overlayLines3; // vertex ids of crMeshes[0]
    static std::vector<vmath::Vector3f> meningesSamples;
    static std::set<int> meshAttributeMap; // face ids of crMeshes[0] drawn highlighted
    // A box (x0, x1, y0, y1, z0, z1, cube coordinates) and a list of points
    // the 3D renderer can outline and mark; nothing in the program sets them.
    static float percentileLevel[6];
    static std::vector<vmath::Vector3f> meshDrawList;

    // --- Writers of the fixed-size arrays.

    // Appends a stroke point (window x, GL window y) at strokePointCount and
    // counts it; refused (false, nothing written) when the stroke already
    // holds strokePointCapacity points or the count is negative.
    static bool appendStrokePoint(float x, float y);

    // Empties slots 0 .. count - 1 of both layer arrays (count limited to
    // 0 .. layerSlotCount), keeping their storage.
    static void clearLayers(int count);
};

// Coordinate helpers; none touches the shared state.
float toTexCoord(float x); // (x + 1) x 0.5
vmath::Vector2<float> toTexCoord2f(const vmath::Vector2<float>& v);
vmath::Vector3f toTexCoord3f(const vmath::Vector3f& v);
float fromTexCoord(float x); // x + x - 1
vmath::Vector3f fromTexCoord3f(const vmath::Vector3f& v);
// a / (2b) + 0.5 in double precision: a physical offset a (mm) from the centre
// of an axis of extent b (mm) as a texture coordinate.
float physicalToTexCoord(float a, float b);
vmath::Vector3f physicalToTexCoord3f(const vmath::Vector3f& a, const vmath::Vector3f& b);
vmath::Vector3f reciprocal3f(const vmath::Vector3f& v); // (1/x, 1/y, 1/z)
std::string intToString(int value);

#endif
