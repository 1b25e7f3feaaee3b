#ifndef TOVIKRENDER3D_H
#define TOVIKRENDER3D_H

// The 3D renderer of a study (renderer type 1): a GPU ray cast of the
// study's volume through its transfer function, inside a clipping box,
// with an optional cutting plane and a noise threshold, followed by the
// view's overlays.
//
// A frame: the back and the front faces of the clipping box are drawn into
// two frame buffers whose colours are the texture coordinates where each
// pixel's ray leaves and enters the box; a full-screen pass then steps
// along every ray between the two through the volume texture and the
// transfer function into the ray-cast frame buffer, which the result pass
// draws over the whole window.
//
// Frames and units:
//   - cube coordinates: every volume axis spans -1 .. 1 (x columns, y rows,
//     z slices); the clipping box lives there;
//   - the view's matrices (column-major vmath::Matrix4f) see cube
//     coordinates times scaleFactors (extent / largest extent per axis),
//     so the longest axis spans -1 .. 1 on screen; the shared cursor and
//     the cutting plane of tovikControl are in those scaled coordinates;
//   - texture coordinates (c + 1) / 2 in 0 .. 1; the shaders sample there.
// Projection: orthographic diag(1, 1, -0.01, 1), eye z in -100 .. 100,
// then the window's aspect (tovikView3DGeometry::windowAspect): eye -1 .. 1
// spans the window's smaller side.
//
// Textures come from tovikTextureManager under the volume's 16-bit id:
// the volume (kind 0, GL_R16 equalised samples) and the transfer function
// (kind 1). The volume must be set before initialize. Every GL call needs
// the owning view's context current; GUI thread only.
//
// The view widget writes the public fields below directly from its tools
// and slots, or through the setters next to them.

#include "tovikGLOwner.h"
#include "tovikRayCastGeometry.h"
#include "tovikRenderRayCast.h"
#include "tovikStudyId.h"
#include "vmathMatrix.h"
#include "vmathQuaternion.h"
#include "vmathVector.h"

#include <GL/glew.h>

#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class QWidgetOpenGL3D;
class tovikAcquisition;
class tovikFrameBufferObject;
class tovikHalfMesh;
class tovikPrimitive;
class tovikShaderProgram;
class tovikTextRenderer;
class tovikTransferFunction;

class tovikRender3D : public tovikRenderRayCast {
public:
    // The renderer type of this class.
    static constexpr int kType = 1;

    tovikRender3D();
    // As the plain constructor, storing the volume; without the text
    // renderer and the read-back arrays.
    explicit tovikRender3D(tovikAcquisition* acquisition);
    // Releases the GL objects as release() does.
    ~tovikRender3D();
    tovikRender3D(const tovikRender3D&) = delete;
    tovikRender3D& operator=(const tovikRender3D&) = delete;

    // --- Renderer interface.

    // Once until release(): programs, vertex arrays, the overlay drawables
    // and the text label. The frame buffers are made at the first resize, or
    // at 400 x 400 by the first pass that needs them before one: a view
    // resizes before its first frame, so they are made once, at its size.
    void initialize() override;
    // Links in the current context's group, through the program cache, the
    // programs a new study view takes from it by its first frame (the ray
    // cast's passes), so that a view built later finds
    // them linked (with GLEW started); the main window does it while a study
    // is read. The other passes' programs still wait for their first use.
    static void linkFirstFramePrograms();
    // Deletes the GL objects initialize() made (the next initialize() makes
    // them again): vertex arrays and frame buffers only with the context
    // that made them current, the rest with any context of its group; what
    // cannot be deleted so is forgotten. The view releases them with its
    // context current before it goes.
    void release() override;
    // One frame into the current draw framebuffer (the view's); initialises
    // first when that has not happened; draws nothing without a volume.
    void render() override;
    // New window size in pixels: rebuilds the frame buffers at that size
    // (times fboScale) and the read-back arrays. Throws
    // std::bad_array_new_length, changing nothing, for a size whose pixel
    // count does not fit a signed 32-bit count.
    void resize(int width, int height) override;
    // Stores the volume (not owned) and its scale factors, also published
    // as tovikControl::aspectScale.
    void setAcquisition(tovikAcquisition* acquisition) override;
    tovikAcquisition* getAcquisition() override { return acquisition; }
    // Stores the table (not owned); the frame reads the table's texture
    // from the texture manager, not the table.
    void setTransferFunction(tovikTransferFunction* table) override { transferFunction = table; }

    void setWidget(QWidgetOpenGL3D* view) { widget = view; }
    QWidgetOpenGL3D* getWidget() const { return widget; }

    // --- Tuning, written by the view's slots.

    // Noise threshold from a raw level: stored in the volume and as
    // thresholdLevel; noiseThreshold = the level's equalised value / (2^bits
    // - 1), the level clamped to the equalisation table.
    void setThreshold(int level);
    int getThresholdLevel() const { return thresholdLevel; }
    float getNoiseThreshold() const { return noiseThreshold; }
    // The steps combo box's index: 0 Auto (twice the ray length in voxels),
    // otherwise index x 100 samples per ray.
    void setSteps(int value) { m_steps = value; }
    // While a clipping slider is held, with fixedLowStepsEnabled set, the
    // ray casts take 50 samples per ray; with progressiveRefinement set, the
    // ray-cast frame buffers are reduced as while moving (setMoving).
    void setFixedLowSteps() override;
    void unsetFixedLowSteps() override;
    // The resolution levels of the view's combo box, 0 to 6 ("1/8 of
    // Rendertarget" to "8x Rendertarget"; other values are clamped): the
    // ray-cast frame buffers at 2^(level - 3) times the window's size, each
    // side within the GPU's texture size and the whole within
    // kMaxScaledPixels. Rebuilds the frame buffers (the context current).
    void setFBOSize(int level) override;
    // While the view moves (a drag of a tool, a window/level or curve
    // drag), with progressiveRefinement set, the ray-cast frame buffers are
    // kMovingScale of the level's size per side; false draws at the level's
    // size again. Rebuilds the frame buffers when the size changes.
    void setMoving(bool moving);
    bool isMoving() const { return moving; }
    // The factor of the window's size the ray-cast frame buffers are meant
    // to have now, and the size they have.
    float getFBOScale() const { return fboScale; }
    int scaledWidth() const override;
    int scaledHeight() const override;
    static constexpr float kMovingScale = 0.25f;
    static constexpr long long kMaxScaledPixels = 4096LL * 2048LL;
    // Clipping box in cube coordinates (-1 .. 1), equal bounds separated by
    // 0.01; under a registration the reference study takes the floating
    // study's published box instead, and the other study publishes its own.
    void setClippingValues(float xLeft, float xRight, float yBottom, float yTop, float zBack, float zFront) override;
    const tovikRayCastGeometry::Box& getClippingBox() const { return box; }

    // View transform of the widget's tools: the rotation of q (normalised
    // first; a zero quaternion gives the identity), a uniform zoom factor
    // and a pan translation (scaled cube units).
    void setRotation(const vmath::Quaternion<float>& q);
    void setZoom(float zoom);
    void setPan(float x, float y, float z);

    // --- State read by the views and the tests.

    const vmath::Vector4f& getScaleFactors() const { return scaleFactors; }
    // Last viewport of setWindowViewport: x, y, width, height.
    const int* getViewport() const { return viewport; }
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }
    int getWindowWidth() const { return windowWidth; }
    int getWindowHeight() const { return windowHeight; }
    bool isInitialized() const { return initialized; }
    // The plane last sent to the ray cast (texture coordinates; all 0 when
    // nothing is cut).
    const vmath::Vector4f& getClippingPlane() const { return clippingPlane; }
    tovikTextRenderer* getTextRenderer() const { return textRenderer.get(); }
    // The per-view depth read-back of the painting pass (frameWidth x
    // frameHeight floats).
    const std::vector<float>& getPaintDepth() const { return paintDepth; }

    // The viewport of the whole window, set in GL and remembered in
    // viewport. The picture keeps its proportions through the projection
    // (tovikView3DGeometry::windowAspect): the window's smaller side spans
    // eye -1 .. 1, the longer one shows more of the scene.
    void setWindowViewport();

    // --- Overlays, surface depth maps and picking (tovikRender3DOverlays.cpp).

    // Largest and smallest eye z of the corners of the cube [-1, 1]^3 under
    // m (zmax from -100, zmin from 100).
    static void computeDepthRange(const vmath::Matrix4f& m, float& zmax, float& zmin);
    // Window point (pixels, y from the bottom; depth 0 .. 1) back through
    // the inverse of m.
    static vmath::Vector3f unprojectPoint(float x, float y, float depth, const vmath::Matrix4f& m,
                                          const int viewport[4]);
    // The point on the visible surface under a window point (pixels, origin
    // top left), in scaled cube coordinates.
    std::optional<vmath::Vector3f> pickSurfacePoint(int x, int y) override;
    bool moveCursorFromMouse(int x, int y);
    vmath::Vector2<float> eyeUnitsPerPixel() const override;
    // Points of the measuring overlay (scaled cube coordinates) and its
    // label.
    void setMeasureData(const QList<vmath::Vector3f>& points, const QString& label);
    // 1 and the crossing in out when the segment a..b meets the plane
    // (normal n through p0), else 0.
    static int intersectSegmentPlane(const vmath::Vector3f& n, const vmath::Vector3f& p0, const vmath::Vector3f& a,
                                     const vmath::Vector3f& b, vmath::Vector3f& out);

    // --- View state the widget writes directly (column-major).
    bool fixedLowStepsEnabled = false;
    bool progressiveRefinement = false;
    bool thresholdEnabled = false;
    vmath::Matrix4f modelViewMatrix;
    vmath::Matrix4f previousZoomMatrix;

private:
    // Frame order (tovikRender3D.cpp).
    void pullViewState();
    void updateModelView();
    void updateCursorFollowingBox();
    void updateCubeGeometry() override;
    void drawCube() override;
    void updateClippingPlane();
    // What every pass casting through the box sets alike: the box's exit and
    // entry faces on the given texture units, the scale factors and the
    // noise threshold.
    void setRayBoxUniforms(const tovikShaderProgram& p, GLint backFaceUnit, GLint frontFaceUnit) const;
    void raycastPass(tovikShaderProgram* program);
    void renderRaycast();
    bool isRegistrationReference() const;
    // Empty-space skipping of the ray cast: the block-maximum grid of the
    // volume texture and the density below which the transfer function is
    // fully transparent, rebuilt when their textures were uploaded anew.
    void updateSkipData(GLuint volumeTexture, GLuint transferFunctionTexture);
    void uploadBlockMaximum();
    void findTransparentDensity(GLuint transferFunctionTexture);
    tovikStudyId volumeId() const;

    // Resources (tovikRender3D.cpp).
    // The targets sized by fboScale, made anew (the four of the crop's
    // layer depths only once a crop has made them).
    void createScaledFrameBuffers(int width, int height);
    void destroyFrameBuffers();
    // Makes the ray targets at the frame size unless they are there.
    void ensureFrameBuffers();
    // A target of the window's size (paintFBO, backSurfaceDepthFBO), made
    // at its first use after a resize: only the passes of picking, painting
    // and the 3D cursor draw into them.
    tovikFrameBufferObject* windowTarget(std::unique_ptr<tovikFrameBufferObject>& target);
    void buildPrograms();
    void createOverlayDrawables();
    void generateBuffers();
    void setupMeshBuffer();
    // Uploads count points of four floats (count x 16 bytes, no more) to
    // meshBuffer, bound to meshVertexArray as attribute 0; the array stays
    // bound.
    void uploadMeshPoints(const vmath::Vector4f* points, std::size_t count);
    void setupTextLabel();
    // Lets go of the painting's depth read-back of the old window size.
    void dropReadBacks();
    // The scaled size of a window: fboScale times each side, bounded as
    // setFBOSize says, at least 1.
    std::array<int, 2> scaledSize(int width, int height) const;
    void updateFrameBufferScale();

    // Overlays (tovikRender3DOverlays.cpp): the steps of the frame after
    // the ray cast.
    void drawOverlays();
    // The orthographic projection that maps the eye depth range of the cube
    // under modelViewMatrix onto the depth interval, x and y scaled by the
    // window's aspect as projectionMatrix is.
    vmath::Matrix4f boxDepthProjection() const;
    // modelViewMatrix, times the registration's map for the study
    // registered as reference.
    vmath::Matrix4f overlayModelView() const;
    // The surface depth map of the program (front or back walk) into target,
    // over the square viewport, white where no ray meets the threshold.
    void renderSurfaceDepthMap(tovikShaderProgram* program, tovikFrameBufferObject* target);
    // The texture units of a pass casting through the box under the box
    // depth projection; a mesh depth unit below 0 binds no mesh depth.
    struct DepthPassUnits {
        GLint table, volume, backFace, frontFace, innerDepth, outerDepth;
    };
    // The body such a pass shares with the others (surface depth maps, the
    // crop's depth maps and its ray cast), with p in use: the volume's
    // dimensions and stepsModeValue, the transfer function (kind 1) and the
    // volume (linear filters) on their units, the two mesh depth textures,
    // the box uniforms, "mvp_matrix" = boxDepthProjection x modelViewMatrix
    // and the clipping plane; then one screen quad. The caller binds the
    // target, sets its own uniforms, and unbinds the units afterwards.
    void drawBoxDepthPass(const tovikShaderProgram& p, const DepthPassUnits& units, int stepsModeValue,
                          GLuint innerDepth, GLuint outerDepth);
    // The six arrows round a point (scaled cube coordinates), depth-tested
    // against the front and back surface maps.
    void drawCursor3D(const vmath::Vector3f& point);
    // Points (scaled cube coordinates, w 1) as GL_POINTS in the colour of
    // type; markers of 4 pixels, vertex sets of 6.
    void drawPointSet(const std::vector<vmath::Vector4f>& points, int type, float pointSize);
    // The same with any primitive mode (GL_POINTS, GL_LINE_STRIP, ...).
    void drawOverlayVertices(const std::vector<vmath::Vector4f>& points, GLenum mode, int type, float pointSize);
    void drawMarkers(std::vector<vmath::Vector3f> points, int type);
    // The listed vertices of the mesh; ids the mesh does not hold, and a
    // null mesh, draw nothing.
    void drawVertexSet(tovikHalfMesh* mesh, std::vector<int> ids, int type);
    // tovikControl::strokePoints (window x, GL window y) as a line strip
    // over the current viewport.
    void drawPaintStroke();
    // The segment from the measured point to the cursor (one point) or
    // between the two measured points.
    void drawMeasuring();
    void drawTextOverlay();
    // Reformatting passes (tovikRender3DReformatting.cpp): the crop path of
    // the frame in place of the plain ray cast, and the mesh passes around
    // the plain ray cast.
    void renderCropPath();
    void renderMeshPassesBeforeRaycast();
    void renderMeshPassesAfterRaycast();

    QList<vmath::Vector3f> measurePoints;
    QString measureLabel;
    std::unique_ptr<tovikPrimitive> measureLine;
    std::vector<float> paintDepth;
    tovikAcquisition* acquisition = nullptr;
    tovikTransferFunction* transferFunction = nullptr;

    // The window-sized targets; the scaled ones are the base's.
    std::unique_ptr<tovikFrameBufferObject> paintFBO, backSurfaceDepthFBO;

    // Programs whose stages are not in the resources stay null; the passes
    // that use them draw nothing.
    // (The programs both 3D renderers use are the base's.)
    std::unique_ptr<tovikShaderProgram> raycastProgram, cropRaycastProgram, lineCursorProgram, meshProgram;

    GLuint blockMaximumTexture = 0;
    // The volume texture and its upload count the grid was built from.
    GLuint blockMaximumSource = 0;
    unsigned blockMaximumUploads = 0;
    GLuint transparentSource = 0;
    unsigned transparentUploads = 0;
    // Filtered transfer-function values are all 0 below this density (-1:
    // none, or not known).
    float transparentBelow = -1.0f;

    bool initialized = false;
    int frameHeight = 400, frameWidth = 400;
    bool fixedLowStepsActive = false;
    bool moving = false;
    // The combo box's level as a factor, and the factor in force (the
    // level's, or reduced while moving).
    float levelScale = 1.0f;
    float fboScale = 1.0f;
    GLint maxTextureSide = 0;
    tovikRayCastGeometry::Box box;
    vmath::Vector4f scaleFactors = vmath::Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    float noiseThreshold = 0.0f;
    int thresholdLevel = 0;

    GLuint strokeVertexArray = 0, strokeBuffer = 0;
    GLuint meshVertexArray = 0, meshBuffer = 0;
    GLuint cubeArray = 0, cubeBuffer = 0, cubeIndices = 0;
    // Where the vertex arrays and buffers above were made.
    tovikGLOwner bufferOwner;
    bool boxChanged = true;
    bool cubeBuffersCreated = false;
    std::array<vmath::Vector3f, 24> boxVertices;

    int windowWidth = 0, windowHeight = 0;
    QWidgetOpenGL3D* widget = nullptr;
    vmath::Vector4f clippingPlane = vmath::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    std::unique_ptr<tovikTextRenderer> textRenderer;
    int viewport[4] = {0, 0, 0, 0};
    std::array<std::unique_ptr<tovikPrimitive>, 6> cursorArrows;

public:
    // --- Reformatting passes (tovikRender3DReformatting.cpp).

    // The meshes of tovikControl::crMeshes over the ray-cast image in the
    // colour of type (0 green, others red).
    void drawPaintedMesh(tovikHalfMesh* mesh, int type);
    // Refills the three crop curves from the layer's triangles (layers
    // outside the layer slots empty them).
    void computeCRContours(int layer);
    // Refills the curve of the 2D view that drew last from the first mesh
    // of tovikControl::crMeshes; nothing before any 2D view drew.
    void computeMeshContours();
    // The surface depth of the first voxel at or above the threshold, read
    // back into the paint depth and published with its matrices and
    // viewport for painting.
    void renderSurfaceDepth();
    // The window depth of the mesh under the painting's matrix, read back
    // into out (frameWidth x frameHeight floats, 1 where it is not drawn).
    void readMeshDepth(tovikHalfMesh* mesh, float* out);
    // The crop's front (near) or back surface depth map into target, with
    // the crop depth programs (the cursor and picking use it while the
    // crop is shown).
    void renderCropSurfaceDepthMap(bool near, tovikShaderProgram* program, tovikFrameBufferObject* target);
    // Binds paintFBO for a depth pass (depth test LEQUAL, writes on) and
    // clears it to white and the far depth; the caller sets the viewport.
    void bindClearedPaintTarget();

    // --- Drawing steps and queries beside the frame (tovikRender3DHelpers.cpp).

    // tovikControl::currentCRMesh in blue (type -1) under the matrices of
    // the markers (the box depth projection on the surface cursor);
    // nothing without one.
    void drawCurrentCRMesh();
    // The edges of the box of tovikControl::percentileLevel in red, as one
    // line strip under the matrices of the markers.
    void drawPercentileBox();
    // The points of tovikControl::meshDrawList as 5-pixel points of the
    // mesh colour of `type`, under the matrices of the markers.
    void drawMeshDrawList(int type);
    // The 3D cursor at tovikControl::cursorPosition (scaled cube
    // coordinates).
    void drawCursor3DAtSharedPosition();
    // A mouse position (pixels, origin top-left) as a GL window point (x,
    // windowHeight - y).
    void toGLWindowPoint(const int point[2], int& x, int& y) const;
    // Mean voxel index (x, y, z) of the study's non-zero voxels, nothing
    // carved (tovikCarvedVolume::centroid with empty depth maps); not a
    // number on every axis without a volume or without a non-zero voxel.
    void carvedVolumeCentroid(double& x, double& y, double& z) const;

private:
    void drawLayerDepthGeometry(int layer, bool near, bool outer) override;
    // The depth geometry of the layer's outer and inner crop maps: layer 0's
    // surface, or the layer's own, each closed by the band between loop 0
    // and the layer's loop.
    void drawOuterSurface(int layer, bool near);
    void drawInnerSurface(int layer, bool near);
    void drawClippingSurface(int layer);
    void drawClippingSurfaceRows(int layer);
    void drawClippingTriangles(const std::vector<float>& corners);
    void renderCropRaycast();
    void drawMesh(tovikHalfMesh* mesh, int type, const vmath::Matrix4f& mvp);
    void drawSelectedVertexFaces();
    vmath::Matrix4f layerModelView() const;
    vmath::Matrix4f paintedMeshMatrix() const;
};

#endif
