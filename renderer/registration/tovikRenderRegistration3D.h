#ifndef TOVIKRENDERREGISTRATION3D_H
#define TOVIKRENDERREGISTRATION3D_H

// The 3D renderer of a registration tab (renderer type 5): the reference
// and the floating volume fused by one GPU ray cast under the registration
// matrix. Its first initialisation is where the co-registration runs: the
// background of both volumes' working copies is blanked by a first-hit
// test seen from three sides, Registration::run is called once on the
// calling (GUI) thread, unless a matrix was loaded from a file, and the
// forward and inverse matrices and the maps between the two volumes are
// published in tovikControl.
//
// Frames and units:
//   - cube coordinates: each axis of the reference volume spans -1 .. 1;
//     the clipping box lives there;
//   - scaled cube coordinates: cube coordinates times the reference extents
//     (extent / largest extent per axis); the view matrices, the shared 3D
//     cursor and picking see these;
//   - texture coordinates (c + 1) / 2 in 0 .. 1; the shaders sample there;
//   - voxel coordinates: texture coordinate times the voxel counts; the
//     registration matrices map reference voxel indices to floating ones.
// Renderer matrices are column-major vmath::Matrix4f; the registration
// matrices of tovikControl hold the engine's row-major arrays element by
// element and are uploaded to the shaders with the transpose flag.
//
// Textures come from tovikTextureManager under each volume's 16-bit id
// (kind 0 the volume, kind 1 the transfer function). Every GL call needs
// the owning view's context current; GUI thread only. Before initialize
// the setters only store their values: nothing touches GL.

#include "PreAlignmentOptions.h"
#include "tovikGLOwner.h"
#include "tovikRayCastGeometry.h"
#include "tovikRenderRayCast.h"
#include "tovikRegistrationOutcome.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <GL/glew.h>

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QWidgetOpenGL;
class RegistrationListener;
class tovikAcquisition;
class tovikFrameBufferObject;
class tovikPrimitive;
class tovikShaderProgram;
class tovikTextRenderer;
class tovikTransferFunction;
struct RegistrationVolume;

class tovikRenderRegistration3D : public tovikRenderRayCast {
public:
    static constexpr int kType = 5;

    tovikRenderRegistration3D();
    // Releases the GL objects as release() does.
    ~tovikRenderRegistration3D();
    tovikRenderRegistration3D(const tovikRenderRegistration3D&) = delete;
    tovikRenderRegistration3D& operator=(const tovikRenderRegistration3D&) = delete;

    // --- Renderer interface.

    // Once until release(): frame buffers (400 x 400), programs, geometry,
    // cursor and label; then, the first time only, the registration (or the
    // loaded matrix) and its publication. Later calls return at once.
    void initialize() override;
    // Deletes the GL objects initialize() made (the next initialize() makes
    // them again and keeps the registration): vertex arrays and frame
    // buffers only with the context that made them current, the rest with
    // any context of its group; what cannot be deleted so is forgotten. The
    // view releases them with its context current before it goes.
    void release() override;
    // One fused frame into the current draw framebuffer; nothing before
    // initialize or without both volumes.
    void render() override;
    // Projection and frame buffers at the new window size (pixels);
    // initialises first (and so runs the registration) when that has not
    // happened.
    void resize(int width, int height) override;
    // The pair is set by setAcquisitions: this does nothing.
    void setAcquisition(tovikAcquisition*) override { }
    // The reference volume.
    tovikAcquisition* getAcquisition() override { return reference; }
    // The tables are looked up per frame by volume id: this does nothing.
    void setTransferFunction(tovikTransferFunction*) override { }

    // --- Set-up by the study model, before the first initialisation.

    // Stores both volumes (not owned) and their extents and voxel counts.
    void setAcquisitions(tovikAcquisition* referenceVolume, tovikAcquisition* floatingVolume);
    tovikAcquisition* getFloatingAcquisition() const { return floating; }
    // Receives the engine's progress during the run (not owned; null for
    // none). The caller clears it once the first initialisation returned.
    void setRegistrationListener(RegistrationListener* receiver) { listener = receiver; }
    RegistrationListener* getRegistrationListener() const { return listener; }
    // Copies the record; null leaves the stored one.
    void setPreAlignment(const PreAlignmentOptions* options);
    const PreAlignmentOptions& getPreAlignment() const { return preAlignment; }
    void setWidget(QWidgetOpenGL* view) { widget = view; }
    QWidgetOpenGL* getWidget() const { return widget; }
    bool isInitialized() const { return initialized; }

    // Where the user is told that the registration failed (title "Alert").
    // The default shows a warning box over the owning widget; tests replace
    // it. An empty function restores the default.
    using AlertHandler = std::function<void(const QString& text)>;
    // Returns the handler it replaces.
    static AlertHandler setAlertHandler(const AlertHandler& handler);

    // What the first initialisation's run reported: Success, Cancelled or
    // Failed; a loaded matrix counts as Success, a refused one as Failed.
    // Failed before the first initialisation.
    const tovikRegistrationOutcome& getRegistrationOutcome() const { return outcome; }

    // --- The registration run (the first initialisation).

    // The engine's run on both volumes with the normalised noise thresholds
    // (0 .. 1) of the reference and the floating volume, or the loaded
    // matrix: sets tovikControl::registrationDone and both matrices. A
    // failure of the engine (status or exception), a volume whose samples
    // do not cover its grid or a singular loaded matrix leaves identity
    // matrices and is reported through the alert handler.
    void runRegistration(float referenceNoise, float floatingNoise);
    // The ids, tovikControl::sliceTexScale and the three mapping matrices
    // from the current registration matrices.
    void publishRegistrationResult();

    // --- Background masking of the working copies (GL context current,
    // initialised programs; tovikRenderRegistration3DMasking.cpp).

    // Clears every voxel of the record's working copy in front of the first
    // voxel above the noise threshold seen from z = 0, y = top and y = 0.
    // The volume texture is depthVolumeTexture.
    void maskBackgroundByDepth(RegistrationVolume& record, const float extents[4], const float halfExtents[4],
                               float noise);
    // One orthographic first-hit view into the depth image.
    void renderDepthView(const float extents[4], const float halfExtents[4], const RegistrationVolume& record,
                         int axisU, int axisV, int depthAxis, int side, float noise);
    void setRegisterDepthUniforms(const float extents[4], float noise);
    void createDepthTarget(int width, int height);
    // The record's extents and half extents, and its box uploaded.
    void createVolumeBox(const RegistrationVolume& record, float extents[4], float halfExtents[4]);
    void createVolumeBoxBuffers(const float extents[4]);
    void deleteVolumeBox();
    // The volume texture the masking samples (texture manager id); set by
    // runRegistration per volume.
    void setDepthVolumeTexture(GLuint texture) { depthVolumeTexture = texture; }
    // The last depth view's depth image (width x height floats, rows from
    // the bottom).
    const std::vector<float>& getDepthImage() const { return depthImage; }

    // --- Frame settings (tovikRenderRegistration3DFrame.cpp).

    // Frame buffers at the window size times the FBO scale; before
    // initialize only the size is stored.
    void resizeFrameBuffers(int width, int height);
    // FBO scale 2^(level - 3), then the frame buffers at the current size.
    void setFBOSize(int level) override;
    float getFBOScale() const { return fboScale; }
    void setFixedLowSteps() override;
    void unsetFixedLowSteps() override;
    // Clipping box in cube coordinates (-1 .. 1); a bound equal to its
    // partner is lowered by 0.01. Also publishes the box corners in
    // tovikControl::cursorPoint3 and cursorPoint2 (texture coordinates).
    void setClippingValues(float xLeft, float xRight, float yBottom, float yTop, float zBack, float zFront) override;
    const tovikRayCastGeometry::Box& getClippingBox() const { return box; }
    // Weight of the reference colour in the fused colour, 0 .. 1 (values
    // outside are clamped).
    void setBlendingFactor(float weight);
    float getBlendingFactor() const { return blendingFactor; }

    const vmath::Vector4f& getReferenceExtents() const { return referenceExtents; }
    const vmath::Vector4f& getFloatingExtents() const { return floatingExtents; }
    const vmath::Vector4f& getReferenceDimensions() const { return referenceDimensions; }
    const vmath::Vector4f& getFloatingDimensions() const { return floatingDimensions; }
    float getNoiseThreshold() const { return noiseThreshold; }
    // The floating volume's, sent with the reference's to the fused pass.
    float getFloatingNoiseThreshold() const { return floatingNoiseThreshold; }
    bool getNoiseThresholdOn() const { return noiseThresholdOn; }
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }
    int getWindowWidth() const { return windowWidth; }
    int getWindowHeight() const { return windowHeight; }
    tovikTextRenderer* getTextRenderer() const { return textRenderer.get(); }
    tovikFrameBufferObject* getFirstHitFrontFBO() const { return firstHitFrontFBO.get(); }
    // The matrix the depth images and picking use: depth-fitted projection
    // x view.
    vmath::Matrix4f depthFittedMatrix() const;

    // --- Crop, 3D cursor and picking (tovikRenderRegistration3DCursor.cpp).

    // The fused ray cast between the peeled reformatting surfaces.
    void renderFusedCropRaycast();
    // The six cursor arms at the point (scaled cube coordinates), hidden
    // where the first-hit images cover them.
    void drawOverlays(const vmath::Vector3f& cursor);
    // The point (scaled cube coordinates) of the visible surface under a
    // widget pixel (origin top-left, y down).
    std::optional<vmath::Vector3f> pickSurfacePoint(int x, int y) override;
    vmath::Vector2<float> eyeUnitsPerPixel() const override;

    // --- View state the widget writes directly (column-major).
    vmath::Matrix4f viewMatrix;

private:
    // Set-up (tovikRenderRegistration3D.cpp).
    void createFrameBuffers(int width, int height);
    void destroyFrameBuffers();
    void buildPrograms();
    void createGeometryBuffers();
    void setupLabel();
    void alert(const QString& text) const;
    // The engine's run on the two records; false (identity matrices) on a
    // failure, reported.
    bool runEngine(float referenceNoise, float floatingNoise);
    void prepareRecord(tovikAcquisition& volume, RegistrationVolume& record, float noise);

    // Frame (tovikRenderRegistration3DFrame.cpp).
    void updateViewMatrix();
    void updateCursorFollowingBox();
    void updateClippingPlane();
    void updateCubeGeometry() override;
    void drawCube() override;
    void renderFusedRaycast();
    void setFusedUniforms(tovikShaderProgram& program);
    void drawResult();
    void drawLabel();
    int scaledWidth() const override;
    int scaledHeight() const override;

    // Crop and depth images (tovikRenderRegistration3DCursor.cpp).
    // A layer outside the layer slots has no geometry: nothing is drawn.
    void drawLayerDepthGeometry(int layer, bool near, bool outer) override;
    void uploadMeshVertices(const float* points, std::size_t floatCount);
    void renderFirstHitImage(tovikShaderProgram* program, tovikFrameBufferObject* target, bool crop, bool near);

    tovikAcquisition* reference = nullptr;
    tovikAcquisition* floating = nullptr;

    // The first-hit images of the cursor and of picking, at the window's
    // size; the scaled targets are the base's.
    std::unique_ptr<tovikFrameBufferObject> firstHitFrontFBO, firstHitBackFBO;

    // Programs whose link failed draw nothing.
    // (The programs both 3D renderers use are the base's.)
    std::unique_ptr<tovikShaderProgram> registerDepthProgram, fusedRaycastProgram, fusedCropRaycastProgram;

    RegistrationListener* listener = nullptr;
    PreAlignmentOptions preAlignment;
    bool initialized = false;
    // The registration (or the loaded matrix) has been taken.
    bool registered = false;
    tovikRegistrationOutcome outcome;
    int frameHeight = 400, frameWidth = 400;
    bool lowSteps = false, lowStepsEnabled = false, progressive = false;
    float fboScale = 1.0f;
    tovikRayCastGeometry::Box box;
    vmath::Vector4f referenceExtents{1.0f, 1.0f, 1.0f, 1.0f};
    vmath::Vector4f floatingExtents{1.0f, 1.0f, 1.0f, 1.0f};
    vmath::Vector4f referenceDimensions{1.0f, 1.0f, 1.0f, 1.0f};
    vmath::Vector4f floatingDimensions{1.0f, 1.0f, 1.0f, 1.0f};
    float noiseThreshold = 0.0f;
    float floatingNoiseThreshold = 0.0f;
    bool noiseThresholdOn = false;
    float blendingFactor = 0.5f;

    // Background masking.
    GLuint depthFramebuffer = 0;
    GLuint depthTarget = 0;
    std::vector<float> depthReadBack;
    std::vector<float> depthImage;
    vmath::Matrix4f depthViewInverse;
    // Rotation angles (degrees) of the depth views, by depth axis x 2 + side.
    float viewAngles[6][3];
    GLuint depthVolumeTexture = 0;
    // Step of the first-hit walk of the volume being masked (box units).
    float depthStep = 0.005f;
    GLuint volumeBoxArray = 0;
    GLuint volumeBoxBuffers[3] = {0, 0, 0};

    bool boxChanged = true;
    bool cubeUploaded = false;
    std::array<std::unique_ptr<tovikPrimitive>, 6> cursorArms;
    GLuint cubeArray = 0, meshArray = 0;
    GLuint cubeBuffer = 0, cubeIndices = 0, meshBuffer = 0;
    // Where the vertex arrays and buffers above were made.
    tovikGLOwner bufferOwner;
    // Bytes the mesh buffer holds; an upload that needs more grows it.
    std::size_t meshBufferBytes = 0;

    int windowWidth = 0, windowHeight = 0;
    QWidgetOpenGL* widget = nullptr;
    vmath::Vector4f clippingPlane{0.0f, 0.0f, 0.0f, 0.0f};
    std::unique_ptr<tovikTextRenderer> textRenderer;
};

#endif
