/*
 * Defines the program's shared state as static members, one copy for all callers, together with
 * its start values and a few helpers. The painted-surface crop reads its settings from here and
 * stores its layers, counts and mode flags back. The two methods keep indexes within the
 * fixed-size stroke and layer arrays. The free functions mostly convert coordinates between -1..1
 * and 0..1 and touch none of the shared state.
 */
#include "tovikControl.h"

#include <sstream>

// Matrices default to the identity and vectors to (0, 0, 0).

// Registration
tovikStudyId tovikControl::referenceAcquisitionId = kNoStudy;
tovikStudyId tovikControl::floatingAcquisitionId = kNoStudy;
bool tovikControl::registrationDone = false;
vmath::Matrix4f tovikControl::registrationMatrix;
vmath::Matrix4f tovikControl::invRegistrationMatrix;
bool tovikControl::registrationMatrixLoaded = false;
int tovikControl::referenceNoiseThreshold = 0;
vmath::Vector3f tovikControl::landmarkReference;
vmath::Vector3f tovikControl::landmarkFloating;
bool tovikControl::landmarkSelection = false;
// Holds plain pointers: emptying the vector deletes no renderer.
std::vector<tovikAbstractRender*> tovikControl::allRenderers;

// Cursor, slices and voxel order
float tovikControl::cursorPosition[3] = {0.0f, 0.0f, 0.0f};
bool tovikControl::cursorVisible = false;
bool tovikControl::cursorOnSurface = false;
vmath::Vector3f tovikControl::cursor2DPoint;
float tovikControl::sliceCoordX = 0.0f;
float tovikControl::sliceCoordY = 0.0f;
float tovikControl::sliceCoordZ = 0.0f;
std::uint16_t tovikControl::sliceVoxelX = 0;
std::uint16_t tovikControl::sliceVoxelY = 0;
std::uint16_t tovikControl::sliceVoxelZ = 0;
std::int32_t tovikControl::sliceIndices[3] = {0, 0, 0};
float tovikControl::sliceTexScale[3] = {0.0f, 0.0f, 0.0f};
vmath::Matrix4f tovikControl::sliceMatrix2D;
std::uint32_t tovikControl::voxelOrder = 0;
int tovikControl::lastSlicePlane = -1;
int tovikControl::slicePlane0Position = -1;
int tovikControl::slicePlane1Position = -1;
int tovikControl::slicePlane2Position = -1;
int tovikControl::slicePlaneAuxPosition = -1;
int tovikControl::focusedViewIndex = -1;
int tovikControl::focusedView2DIndex = -1;
int tovikControl::mouseTool2D = -1;
bool tovikControl::windowLevelChanged = false;

// Shared 3D view state
vmath::Matrix4f tovikControl::modelViewMatrix3D;
vmath::Matrix4f tovikControl::projectionMatrix3D;
vmath::Matrix4f tovikControl::mvpMatrix3D;
vmath::Matrix4f tovikControl::viewRotationMatrix;
vmath::Matrix4f tovikControl::viewRotationCurrent;
vmath::Matrix4f tovikControl::viewRotationAccumulated;
// The default quaternion is (0, 0, 0, 0); the shared rotations start at identity.
vmath::Quaternion<float> tovikControl::rotationQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
// The scalar part comes first, so (1, 0, 0, 0) means no rotation; an all-zero quaternion has no
// length and could not be normalised.
vmath::Quaternion<float> tovikControl::lastRotationQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
std::int16_t tovikControl::rotationOwnerView = -1;
vmath::Vector3f tovikControl::aspectScale;
bool tovikControl::pickFromDepthPending = false;

// Clipping, mark points and measuring
vmath::Vector3f tovikControl::clippingPlanePoint;
vmath::Vector3f tovikControl::clippingPlaneNormal;
vmath::Vector3f tovikControl::cursorPoint3;
vmath::Vector3f tovikControl::cursorPoint2;
vmath::Vector3f tovikControl::cursorPoint1;
vmath::Vector3f tovikControl::cursorPoint0;
bool tovikControl::synchronizeWithClipping = false;
bool tovikControl::stateMPRSmoothing = false;
bool tovikControl::markPointsMode = false;
bool tovikControl::markPoint1Set = false;
bool tovikControl::markPoint2Set = false;
bool tovikControl::markPointPicked = false;
bool tovikControl::measuringMode = false;
bool tovikControl::measureLineVisible = false;

// Curvilinear reformatting
int tovikControl::crMode = 0;
int tovikControl::manualModeChosen = 0;
bool tovikControl::skipMeasuring = true;
int tovikControl::crCutPosition = 0;
bool tovikControl::crPlaneVisible = false;
bool tovikControl::crComputed = false;
int tovikControl::noiseThreshold = 0;
// Whole millimetres. At 0 the fit samples a single point per vertex, finds no valley and moves the
// vertex by 0, so only the relaxation that follows changes the surface.
int tovikControl::duraThickness = 0;
int tovikControl::crDepth = 1;
// At 0 a crop records just its reference layer, since the peeling loop needs a positive step.
float tovikControl::depthStep = 0.0f;
// Derived from depthStep when cropCurrentSurface finishes; a later change of depthStep does not
// update it, so it keeps matching the recorded layers.
int tovikControl::crZeroDepthLayer = 0;
float tovikControl::cropRangeStart = 0.0f;
int tovikControl::crLayerCount = 0;
int tovikControl::cropCount = 0;
tovikControl::LayerArray tovikControl::crLayerLoops;
tovikControl::LayerArray tovikControl::crLayerTriangles;
std::vector<tovikHalfMesh*> tovikControl::crMeshes;
// Null means there is no surface, and cropCurrentSurface then throws. A crop moves the vertices of
// this very mesh, so afterwards it no longer lies where it was painted.
tovikHalfMesh* tovikControl::currentCRMesh = nullptr;
bool tovikControl::cropActive = false;
bool tovikControl::showCropLine = true;
bool tovikControl::singleLayer = false;
std::vector<vmath::Vector4f> tovikControl::pickedPoints;
bool tovikControl::temporalPointPicking = false;
float tovikControl::tissueDisplay[4] = {0, 0, 0, 0};
tovikStudyId tovikControl::tissueDisplayStudy = kNoStudy;
std::vector<vmath::Vector2<float>> tovikControl::cropCurvePlane0;
std::vector<vmath::Vector2<float>> tovikControl::cropCurvePlane1;
std::vector<vmath::Vector2<float>> tovikControl::cropCurvePlane2;
// In millimetres; 0 stands for not known and makes the crop throw. It sets the mesh scale: at 250
// one millimetre is 2 / 250 = 0.008.
float tovikControl::maxExtent = 0.0f;
std::uint16_t* tovikControl::crVolumeData = nullptr;
// During a fit this points to the copy blurred along all three axes, and crVolumeData to the one
// without the last pass. cropVolume owns both buffers and frees them on return, so neither pointer
// may be kept or deleted.
std::uint16_t* tovikControl::crSmoothedVolumeData = nullptr;

// Painting over the 3D view
bool tovikControl::paintMode = false;
tovikControl::StrokePoint tovikControl::strokePoints[tovikControl::strokePointCapacity] = {};
// Both the number of points in use and the index of the next free entry.
int tovikControl::strokePointCount = 0;
vmath::Matrix4f tovikControl::paintModelViewMatrix;
vmath::Matrix4f tovikControl::paintProjectionMatrix;
vmath::Matrix4f tovikControl::paintInverseMatrix;
int tovikControl::paintViewport[4] = {0, 0, 0, 0};
float* tovikControl::paintDepthBuffer = nullptr;
float tovikControl::paintDepthRange[3] = {0.0f, 0.0f, 0.0f};
float* tovikControl::meshDepthFront = nullptr;
float* tovikControl::meshDepthBack = nullptr;
float tovikControl::meanSpacing = 0.0f;
bool tovikControl::zipState = true;
bool tovikControl::zipDone = false;

// Statistics and display
int tovikControl::Umax = 0;
std::uint16_t* tovikControl::volumeData = nullptr;
bool tovikControl::cortexMode = false;
float tovikControl::displayMean = 0.0f;
float tovikControl::displayStd = 0.0f;
bool tovikControl::windowRampDrawn = false;
int tovikControl::blurPeakIntensity = 0;
float tovikControl::windowCenterStart = 0.0f;
float tovikControl::windowWidthStart = 0.0f;
int tovikControl::windowOffset = 0;
int tovikControl::registrationTabIndex = 0;
float tovikControl::sliceDepth2D[2] = {0.0f, 0.0f};

// Progress and overlays
std::string tovikControl::progressText;
float tovikControl::progressValue = 0.0f;
std::vector<int> tovikControl::overlayLines0;
std::vector<int> tovikControl::overlayLines1;
std::vector<int> tovikControl::overlayLines2;
std::vector<int> tovikControl::overlayLines3;
std::vector<vmath::Vector3f> tovikControl::meningesSamples;
float tovikControl::percentileLevel[6] = {0, 0, 0, 0, 0, 0};
std::vector<vmath::Vector3f> tovikControl::meshDrawList;
std::set<int> tovikControl::meshAttributeMap;

// Returns false and stores nothing once the array is full. The count is checked at both ends
// because it is used directly as an index.
bool tovikControl::appendStrokePoint(float x, float y)
{
    if (strokePointCount < 0 || strokePointCount >= strokePointCapacity)
        return false;
    strokePoints[strokePointCount] = {x, y, 0.0f};
    ++strokePointCount;
    return true;
}

// Clears slots 0 to count - 1 of both arrays; a negative count clears none and one above
// layerSlotCount clears all. The crop appends to its slots, so entries left from an earlier crop
// would stay in front of the new ones.
void tovikControl::clearLayers(int count)
{
    const int n = count < 0 ? 0 : (count > layerSlotCount ? layerSlotCount : count);
    for (int k = 0; k < n; ++k) {
        crLayerLoops[std::size_t(k)].clear();
        crLayerTriangles[std::size_t(k)].clear();
    }
}

// Maps -1 to 0, 0 to 0.5 and 1 to 1 without clamping, so 3 gives 2. A mesh coordinate must first
// be divided by its axis scale factor to span the full range.
float toTexCoord(float x)
{
    return (x + 1.0f) * 0.5f;
}

vmath::Vector2<float> toTexCoord2f(const vmath::Vector2<float>& v)
{
    return vmath::Vector2<float>(toTexCoord(v.x), toTexCoord(v.y));
}

vmath::Vector3f toTexCoord3f(const vmath::Vector3f& v)
{
    return vmath::Vector3f(toTexCoord(v.x), toTexCoord(v.y), toTexCoord(v.z));
}

// Inverse of toTexCoord: 0.75 gives 0.5.
float fromTexCoord(float x)
{
    return x + x - 1.0f;
}

vmath::Vector3f fromTexCoord3f(const vmath::Vector3f& v)
{
    return vmath::Vector3f(fromTexCoord(v.x), fromTexCoord(v.y), fromTexCoord(v.z));
}

// Here b is half the extent and a is measured from the centre: 30 with b = 100 gives 30 / 200 +
// 0.5 = 0.65, and -b gives 0. A zero b yields infinity, or NaN when a is zero too.
float physicalToTexCoord(float a, float b)
{
    return float(double(a) / (2.0 * double(b)) + 0.5);
}

vmath::Vector3f physicalToTexCoord3f(const vmath::Vector3f& a, const vmath::Vector3f& b)
{
    return vmath::Vector3f(physicalToTexCoord(a.x, b.x), physicalToTexCoord(a.y, b.y), physicalToTexCoord(a.z, b.z));
}

// A zero component gives infinity rather than an error, so callers need nonzero input for a finite
// result.
vmath::Vector3f reciprocal3f(const vmath::Vector3f& v)
{
    return vmath::Vector3f(1.0f / v.x, 1.0f / v.y, 1.0f / v.z);
}

// The stream takes the global C++ locale: if the program sets one that groups digits, 1234567
// comes out with separators.
std::string intToString(int value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}
