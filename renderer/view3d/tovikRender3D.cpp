/*
 * Draws a study view by GPU ray casting and keeps the GL resources, clipping box and matrices that
 * the cast needs. A frame takes over the shared view state, builds the matrices, settles the box,
 * draws its faces and then casts rays between them, by the plain pass or the crop path, with the
 * overlays last. Most setters store values for the next frame, while those that alter the
 * resolution may rebuild the scaled targets at once. tovikControl is shared with other views and
 * is both read and written here, so the order of the steps in render() matters. Resources come
 * from initialize() and from the passes that first need them, and release() leaves the object
 * ready for initialize() to run again.
 */
#include "tovikRender3D.h"

#include "tovikAcquisition.h"
#include "tovikBoxBuffers.h"
#include "tovikControl.h"
#include "tovikCursorFrame.h"
#include "tovikFrameBufferObject.h"
#include "tovikGLNames.h"
#include "tovikGLPass.h"
#include "tovikPrimitive.h"
#include "tovikShaderProgram.h"
#include "tovikShaderProgramCache.h"
#include "tovikShaderStages.h"
#include "tovikSliceGeometry.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"
#include "tovikView3DGeometry.h"

#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <new>

namespace geometry = tovikRayCastGeometry;

namespace {

using tovikGLPass::bindUnit;
using tovikGLPass::location;

// Frame size (the frame buffers' and the read-backs') before the first resize.
const int kStartSize = 400;
// The ray-cast pass's texture units.
const GLint kTransferFunctionUnit = 0, kVolumeUnit = 1, kBackFaceUnit = 2, kFrontFaceUnit = 3, kBlockMaximumUnit = 4;

// p mapped by m, divided by w unless w is exactly 0 or 1.
vmath::Vector3f mapped(const vmath::Matrix4f& m, const vmath::Vector3f& p)
{
    const vmath::Vector4f q = m * vmath::Vector4f(p.x, p.y, p.z, 1.0f);
    // A w of 0 would turn the coordinates into infinities or NaN, so such a point keeps its
    // undivided values.
    if (q.w != 0.0f && q.w != 1.0f)
        return vmath::Vector3f(q.x / q.w, q.y / q.w, q.z / q.w);
    return vmath::Vector3f(q.x, q.y, q.z);
}

// Limits a mapped box corner to the cube: 1.3 becomes 1, -0.2 stays as it is.
float clamped(float v)
{
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}
}

// The box's corners are computed here without any GL call, so the object can be built before a
// context is current.
tovikRender3D::tovikRender3D() : textRenderer(new tovikTextRenderer)
{
    setType(kType);
    boxVertices = geometry::boxVertices(box);
}

// textRenderer stays null on this path, which is why initialize(), release() and resize() test it
// before use.
tovikRender3D::tovikRender3D(tovikAcquisition* volume)
{
    setType(kType);
    boxVertices = geometry::boxVertices(box);
    setAcquisition(volume);
}

tovikRender3D::~tovikRender3D()
{
    release();
}

// Leaves the study, the view matrices and the text renderer object in place; only GL objects and
// what was derived from them go. The reset flags at the end make the next render() or resize() run
// initialize() again.
void tovikRender3D::release()
{
    destroyFrameBuffers();
    releaseSharedPrograms();
    for (auto* program : {&raycastProgram, &cropRaycastProgram, &lineCursorProgram, &meshProgram})
        program->reset();
    for (auto& arrow : cursorArrows)
        arrow.reset();
    measureLine.reset();
    if (textRenderer)
        textRenderer->release();
    tovikGLNames::release(bufferOwner,
                          {&cubeArray, &m_raycastQuadArray, &m_resultQuadArray, &strokeVertexArray, &meshVertexArray},
                          {&cubeBuffer, &cubeIndices, &m_quadBuffers[0], &m_quadBuffers[1], &m_quadBuffers[2],
                           &m_quadBuffers[3], &strokeBuffer, &meshBuffer},
                          {&blockMaximumTexture});
    // What was derived from the textures is derived again in the next
    // context's first frame.
    blockMaximumSource = transparentSource = 0;
    blockMaximumUploads = transparentUploads = 0;
    transparentBelow = -1.0f;
    // The next box upload must set up its buffers from scratch, and boxChanged makes sure that
    // upload happens even if the box itself stays the same.
    cubeBuffersCreated = false;
    boxChanged = true;
    initialized = false;
}

// A null volume is stored but leaves the scale factors and the shared aspect as they were;
// render() then draws nothing.
void tovikRender3D::setAcquisition(tovikAcquisition* volume)
{
    acquisition = volume;
    if (volume == nullptr)
        return;
    scaleFactors = volume->cursorFrame().scaleFactors();
    tovikControl::aspectScale = vmath::Vector3f(scaleFactors.x, scaleFactors.y, scaleFactors.z);
}

// Without a volume this gives kNoStudy, so callers can use it for texture lookups without testing
// the pointer themselves.
tovikStudyId tovikRender3D::volumeId() const
{
    return acquisition != nullptr ? acquisition->id : kNoStudy;
}

// True only once a registration is done and this view shows its reference study. The frame steps
// that treat that study differently ask here.
bool tovikRender3D::isRegistrationReference() const
{
    return tovikControl::registrationDone && acquisition != nullptr
        && volumeId() == tovikControl::referenceAcquisitionId;
}

// --- Resources.

std::array<int, 2> tovikRender3D::scaledSize(int width, int height) const
{
    // Sides of 0 count as 1 here, which keeps the divisions below defined.
    const double w = std::max(width, 1), h = std::max(height, 1);
    double scale = fboScale;
    // The larger levels multiply seven frame buffers: within the GPU's
    // texture size, and within a bound on their pixels.
    if (maxTextureSide > 0)
        scale = std::min({scale, maxTextureSide / w, maxTextureSide / h});
    if (scale * scale * w * h > static_cast<double>(kMaxScaledPixels))
        scale = std::sqrt(static_cast<double>(kMaxScaledPixels) / (w * h));
    const float s = static_cast<float>(scale);
    // The cast truncates, so a 4-pixel side at scale 1/8 would become 0; the lower bound makes it
    // 1.
    return {std::max(1, static_cast<int>(s * static_cast<float>(width))),
            std::max(1, static_cast<int>(s * static_cast<float>(height)))};
}

int tovikRender3D::scaledWidth() const
{
    return scaledSize(frameWidth, frameHeight)[0];
}

int tovikRender3D::scaledHeight() const
{
    return scaledSize(frameWidth, frameHeight)[1];
}

void tovikRender3D::createScaledFrameBuffers(int width, int height)
{
    const std::array<int, 2> scaled = scaledSize(width, height);
    createRayTargets(scaled[0], scaled[1], tovikFrameBufferObject::DepthRenderbuffer);
}

void tovikRender3D::destroyFrameBuffers()
{
    destroyRayTargets();
    tovikRenderRayCast::destroyFrameBuffers({&paintFBO, &backSurfaceDepthFBO});
}

// m_raycastFBO stands for the whole set of scaled targets, which createScaledFrameBuffers() makes
// together.
void tovikRender3D::ensureFrameBuffers()
{
    if (!m_raycastFBO)
        createScaledFrameBuffers(frameWidth, frameHeight);
}

// The target keeps its size until destroyFrameBuffers() drops it, so a change of fboScale does not
// touch it. The returned pointer stays owned by the unique_ptr and must not be kept across a
// resize.
tovikFrameBufferObject* tovikRender3D::windowTarget(std::unique_ptr<tovikFrameBufferObject>& target)
{
    if (!target)
        makeFrameBuffer(target, frameWidth, frameHeight, tovikFrameBufferObject::DepthTexture);
    return target.get();
}

void tovikRender3D::buildPrograms()
{
    linkSharedPrograms();
    linkProgramTable({
        {&raycastProgram, tovikShaderStages::kRaycast},
        {&cropRaycastProgram, tovikShaderStages::kCropRaycast},
        {&lineCursorProgram, tovikShaderStages::kLineCursor},
        {&meshProgram, tovikShaderStages::kMesh},
    });
    // The passes set their uniforms, the texture units among them, every
    // frame: nothing is set here, so that no program is linked before a
    // pass draws with it.
}

void tovikRender3D::createOverlayDrawables()
{
    createCursorArms(cursorArrows);
}

// Only creates names and the screen quads; the box, stroke and mesh data are uploaded later by the
// steps that draw them.
void tovikRender3D::generateBuffers()
{
    // release() hands this record to tovikGLNames along with the names, so it has to describe the
    // context in which they are generated.
    bufferOwner.recordCurrent();
    glGenVertexArrays(1, &cubeArray);
    glGenBuffers(1, &cubeBuffer);
    glGenBuffers(1, &cubeIndices);
    createScreenQuads();
    glGenVertexArrays(1, &strokeVertexArray);
    glGenBuffers(1, &strokeBuffer);
    glGenVertexArrays(1, &meshVertexArray);
    glGenBuffers(1, &meshBuffer);
}

void tovikRender3D::setupMeshBuffer()
{
    glBindVertexArray(meshVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, meshBuffer);
    // Stride 0 means tightly packed, 16 bytes per point. The call also ties attribute 0 to the
    // buffer bound just above, so the bind must come first.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindVertexArray(0);
}

// Replaces the whole buffer store on each call, so the point count may differ from one call to the
// next.
void tovikRender3D::uploadMeshPoints(const vmath::Vector4f* points, std::size_t count)
{
    glBindVertexArray(meshVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, meshBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(vmath::Vector4f)), points, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
}

void tovikRender3D::setupTextLabel()
{
    setupViewLabel(*textRenderer);
}

// The returned programs are not kept here; the point is that the cache holds them when a view
// later asks for the same stages.
void tovikRender3D::linkFirstFramePrograms()
{
    for (const tovikProgramStages* stages :
         {&tovikShaderStages::kPositionIsColor, &tovikShaderStages::kRaycast, &tovikShaderStages::kDrawResult})
        tovikShaderProgramCache::program(*stages, true);
}

// Besides making resources this resets the tuning: resolution level, box, steps, threshold and
// measuring data set before it are lost. The volume and the rotation, zoom and pan matrices are
// kept. A second call without a release() in between returns at once.
void tovikRender3D::initialize()
{
    if (initialized)
        return;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSide);
    GLint renderbufferSide = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSide);
    // The ray targets pair a colour texture with a depth renderbuffer, so the smaller of the two
    // limits bounds their side.
    if (renderbufferSide > 0)
        maxTextureSide = std::min(maxTextureSide, renderbufferSide);
    fboScale = levelScale = 1.0f;
    moving = false;
    box = geometry::Box();
    boxChanged = true;
    // Overwrites any frame size stored earlier, which is why resize() stores its own only after
    // calling this.
    frameHeight = frameWidth = kStartSize;
    m_steps = 0;
    fixedLowStepsActive = fixedLowStepsEnabled = progressiveRefinement = false;
    thresholdEnabled = false;
    noiseThreshold = 0.0f;
    thresholdLevel = 0;
    buildPrograms();
    createOverlayDrawables();
    generateBuffers();
    setupMeshBuffer();
    if (textRenderer) {
        // The label is set up on the text renderer only after it has been initialised.
        textRenderer->initialize();
        setupTextLabel();
    }
    initialized = true;
    measurePoints.clear();
    measureLabel.clear();
    const float lineColour[4] = {0.8f, 2.0f, 2.0f, 1.0f};
    measureLine.reset(new tovikPrimitive);
    measureLine->createLine(vmath::Vector3f(1, 0, 0), vmath::Vector3f(0, 0, 0), lineColour);
    measureLine->initialize();
    measureLine->setPointSizeEnabled(true);
    measureLine->setPointSize(10.0f);
}

void tovikRender3D::dropReadBacks()
{
    // The read-back arrays are made by the passes that read into them, at
    // their size: the painting's depth, by its pass; the surfaces' depths
    // shared by every 3D view, by the surface passes and the zip. A
    // capture of the old size is not offered for the new window.
    if (tovikControl::paintDepthBuffer == paintDepth.data())
        tovikControl::paintDepthBuffer = nullptr;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<float>().swap(paintDepth);
}

void tovikRender3D::resize(int width, int height)
{
    // Refused before anything is rebuilt, so the renderer keeps a
    // consistent set of targets and arrays.
    const long long count = static_cast<long long>(width) * static_cast<long long>(height);
    if (width < 0 || height < 0 || count > std::numeric_limits<std::int32_t>::max())
        throw std::bad_array_new_length();
    windowWidth = width;
    windowHeight = height;
    if (!initialized)
        initialize();
    // Each target is made again, at the new size, by the first pass that
    // draws into it.
    destroyFrameBuffers();
    // Stored after initialize(), which sets both to kStartSize; the other way round, the first
    // resize would leave 400 x 400 targets.
    frameHeight = height;
    frameWidth = width;
    dropReadBacks();
    if (textRenderer)
        textRenderer->resize(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

// --- Setters.

void tovikRender3D::setThreshold(int level)
{
    if (acquisition == nullptr)
        return;
    acquisition->setNoiseThreshold(level);
    thresholdLevel = level;
    noiseThreshold = geometry::normalisedThreshold(acquisition->equalizationTable, acquisition->equalizationTableSize,
                                                   level, acquisition->getBitsAllocated());
}

void tovikRender3D::setFBOSize(int level)
{
    // Level 3 gives 2^0 = 1, the window's own size; level 0 gives 1/8 and level 6 gives 8.
    // Clamping comes before the power, so level 9 also gives 8.
    levelScale = static_cast<float>(std::ldexp(1.0, std::clamp(level, 0, 6) - 3));
    updateFrameBufferScale();
}

void tovikRender3D::setMoving(bool isMoving)
{
    moving = isMoving;
    updateFrameBufferScale();
}

void tovikRender3D::setFixedLowSteps()
{
    fixedLowStepsActive = true;
    updateFrameBufferScale();
}

void tovikRender3D::unsetFixedLowSteps()
{
    fixedLowStepsActive = false;
    updateFrameBufferScale();
}

// Shared end of the resolution setters. At level 4 the scale is 2, and a moving view with
// progressiveRefinement set draws at 2 x 0.25 = 0.5. progressiveRefinement is a plain public
// field, so a change to it takes effect at the next call here.
void tovikRender3D::updateFrameBufferScale()
{
    const bool reduced = progressiveRefinement && (moving || fixedLowStepsActive);
    const float scale = reduced ? levelScale * kMovingScale : levelScale;
    if (scale == fboScale)
        return;
    // Taken before fboScale changes, because scaledSize() reads it. Two scales can end in the same
    // size when the limits apply, and the targets are then kept.
    const std::array<int, 2> before = scaledSize(frameWidth, frameHeight);
    fboScale = scale;
    // Only the scaled targets change; the window-sized ones (the depth maps
    // of picking) and the read-back arrays stay.
    if (initialized && m_raycastFBO && scaledSize(frameWidth, frameHeight) != before)
        createScaledFrameBuffers(frameWidth, frameHeight);
}

// Under a registration the two studies exchange the box through tovikControl. The other study
// writes cursorPoint3 (lower corner) and cursorPoint2 (upper corner); the reference ignores its
// arguments, reads those two points, scales them by sliceTexScale and publishes the result as
// cursorPoint1 and cursorPoint0. The reference therefore follows the box the other study published
// last.
void tovikRender3D::setClippingValues(float xLeft, float xRight, float yBottom, float yTop, float zBack, float zFront)
{
    if (tovikControl::registrationDone) {
        if (isRegistrationReference()) {
            const float* s = tovikControl::sliceTexScale;
            const vmath::Vector3f& lower = tovikControl::cursorPoint3;
            const vmath::Vector3f& upper = tovikControl::cursorPoint2;
            xLeft = fromTexCoord(lower.x) * s[0];
            xRight = fromTexCoord(upper.x) * s[0];
            yBottom = fromTexCoord(lower.y) * s[1];
            yTop = fromTexCoord(upper.y) * s[1];
            zBack = fromTexCoord(lower.z) * s[2];
            zFront = fromTexCoord(upper.z) * s[2];
            tovikControl::cursorPoint1 = toTexCoord3f(vmath::Vector3f(xLeft, yBottom, zBack));
            tovikControl::cursorPoint0 = toTexCoord3f(vmath::Vector3f(xRight, yTop, zFront));
        } else {
            tovikControl::cursorPoint3 = toTexCoord3f(vmath::Vector3f(xLeft, yBottom, zBack));
            tovikControl::cursorPoint2 = toTexCoord3f(vmath::Vector3f(xRight, yTop, zFront));
        }
    }
    box = geometry::checkedBox(xLeft, xRight, yBottom, yTop, zBack, zFront);
    // Set even if the bounds are the same as before, so each call leads to a new upload of the
    // box.
    boxChanged = true;
}

void tovikRender3D::setRotation(const vmath::Quaternion<float>& q)
{
    m_rotationMatrix = geometry::rotationOfQuaternion(q);
}

void tovikRender3D::setZoom(float zoom)
{
    // Starts from a fresh matrix, so the factor replaces the previous zoom and does not multiply
    // it.
    m_zoomMatrix = vmath::Matrix4f();
    m_zoomMatrix.setScale(zoom);
}

void tovikRender3D::setPan(float x, float y, float z)
{
    m_panMatrix = vmath::Matrix4f::createTranslation(x, y, z, 1.0f);
}

// Uses the projection of the last updateModelView(), so the result follows a new window size only
// once a frame has been drawn.
vmath::Vector2<float> tovikRender3D::eyeUnitsPerPixel() const
{
    return tovikRenderRayCast::eyeUnitsPerPixel(tovikView3DGeometry::windowViewport(windowWidth, windowHeight),
                                                m_projectionMatrix);
}

void tovikRender3D::setWindowViewport()
{
    const std::array<int, 4> v = tovikView3DGeometry::windowViewport(windowWidth, windowHeight);
    glViewport(v[0], v[1], v[2], v[3]);
    // Read back from GL and not copied from v, since GL limits a viewport to the largest size it
    // supports and the stored values should be those in force.
    glGetIntegerv(GL_VIEWPORT, viewport);
}

// --- The frame.

void tovikRender3D::pullViewState()
{
    previousZoomMatrix = m_zoomMatrix;
    if (!tovikControl::registrationDone)
        return;
    m_zoomMatrix = tovikControl::viewRotationMatrix;
    // The view that owns the rotation keeps its own pan and rotation; the others copy the shared
    // ones. The id is narrowed to 16 bits to match the type of the stored owner.
    if (tovikControl::rotationOwnerView != static_cast<std::int16_t>(getId())) {
        m_panMatrix = tovikControl::viewRotationAccumulated;
        m_rotationMatrix = tovikControl::viewRotationCurrent;
    }
    if (isRegistrationReference()) {
        // Replaces the factors render() has just published, in the member and in tovikControl
        // alike. The later steps of the frame, the cursor box and the faces among them, read these
        // ones.
        scaleFactors = vmath::Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        tovikControl::aspectScale = vmath::Vector3f(1.0f, 1.0f, 1.0f);
    }
}

// Products apply from right to left: zoom first, then rotation, then pan. When marking points, the
// view turns to face the cutting plane and both pan and rotation are left out.
void tovikRender3D::updateModelView()
{
    if (tovikControl::markPointsMode)
        modelViewMatrix = geometry::planeViewRotation(tovikControl::clippingPlaneNormal) * m_zoomMatrix;
    else
        modelViewMatrix = m_panMatrix * m_rotationMatrix * m_zoomMatrix;
    // Multiplied on the right, so the registration map acts on the points before zoom, rotation
    // and pan.
    if (isRegistrationReference())
        modelViewMatrix = modelViewMatrix * tovikControl::projectionMatrix3D;
    vmath::Matrix4f orthographic;
    // Entry 10 is the z diagonal. Eye z 100 maps to -1 and -100 to 1, so larger eye z is nearer
    // the viewer under the usual depth range.
    orthographic.data[10] = -0.01f;
    m_projectionMatrix = tovikView3DGeometry::windowAspect(windowWidth, windowHeight) * orthographic;
}

// While the cursor is visible this sets the box on each frame, so bounds from elsewhere last only
// while it is hidden. If cursorFollowingBox() yields no cut, the current box stays. It must follow
// pullViewState(), which can change aspectScale, and precede the face pass, which needs the final
// box.
void tovikRender3D::updateCursorFollowingBox()
{
    if (!tovikControl::cursorVisible)
        return;
    if (!tovikControl::markPointsMode && tovikControl::synchronizeWithClipping) {
        const float* c = tovikControl::cursorPosition;
        geometry::Box cut;
        if (geometry::cursorFollowingBox(tovikControl::focusedViewIndex, vmath::Vector3f(c[0], c[1], c[2]),
                                         tovikControl::aspectScale, cut))
            setClippingValues(cut.xLeft, cut.xRight, cut.yBottom, cut.yTop, cut.zBack, cut.zFront);
    } else {
        // The whole cube. The z bounds run from 1 to -1, the reverse of x and y.
        setClippingValues(-1, 1, -1, 1, 1, -1);
    }
}

// boxVertices always holds the corners in this study's own cube. Only the uploaded copy is mapped
// for a registration reference, and then clamped so that no corner leaves the cube.
void tovikRender3D::updateCubeGeometry()
{
    boxVertices = geometry::boxVertices(box);
    std::array<vmath::Vector3f, 24> uploaded = boxVertices;
    if (isRegistrationReference())
        for (vmath::Vector3f& v : uploaded) {
            v = mapped(tovikControl::modelViewMatrix3D, v);
            v = vmath::Vector3f(clamped(v.x), clamped(v.y), clamped(v.z));
        }
    if (!boxChanged)
        return;
    boxChanged = false;
    tovikBoxBuffers::upload(cubeArray, cubeBuffer, cubeIndices, cubeBuffersCreated, uploaded);
}

void tovikRender3D::drawCube()
{
    tovikBoxBuffers::draw(cubeArray);
}

void tovikRender3D::updateClippingPlane()
{
    if (!tovikControl::markPointsMode) {
        // The all-zero plane tells the shader that nothing is cut, so it must be stored whenever
        // the marking mode is off, or the last plane would stay in force.
        clippingPlane = vmath::Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    vmath::Vector3f point = tovikControl::clippingPlanePoint;
    vmath::Vector3f normal = tovikControl::clippingPlaneNormal;
    if (isRegistrationReference()) {
        const vmath::Vector4f p = tovikControl::modelViewMatrix3D * vmath::Vector4f(point.x, point.y, point.z, 1.0f);
        point = vmath::Vector3f(p.x, p.y, p.z);
        // The transpose of the map's rotation block turns the normal back.
        const vmath::Matrix4f& m = tovikControl::projectionMatrix3D;
        // The matrix is column-major, so data[0] to data[2] form its first column. Each component
        // is the dot product of one column with the normal, which is multiplication by the
        // transpose; translation is left out, as a direction has no position.
        normal = vmath::Vector3f(m.data[0] * normal.x + m.data[1] * normal.y + m.data[2] * normal.z,
                                 m.data[4] * normal.x + m.data[5] * normal.y + m.data[6] * normal.z,
                                 m.data[8] * normal.x + m.data[9] * normal.y + m.data[10] * normal.z);
    }
    clippingPlane = geometry::texturePlane(point, normal, scaleFactors);
}

// The old texture goes first, so that without a grid the name stays 0. raycastPass() reads that 0
// as the sign to switch skipping off.
void tovikRender3D::uploadBlockMaximum()
{
    if (blockMaximumTexture != 0) {
        glDeleteTextures(1, &blockMaximumTexture);
        blockMaximumTexture = 0;
    }
    // The grid the texture manager worked out from the samples of the volume
    // texture's last upload, on a thread of its own while the study was
    // being set up. Without one the ray cast steps through every sample.
    const std::shared_ptr<const tovikBlockMaximum> grid
        = tovikTextureManager::instance().getVolumeBlockMaximum(volumeId(), 0);
    if (!grid || grid->cells.empty())
        return;
    glGenTextures(1, &blockMaximumTexture);
    glBindTexture(GL_TEXTURE_3D, blockMaximumTexture);
    // Rows of 16-bit cells need not be a multiple of 4 bytes: a width of 3 gives 6 bytes, and GL's
    // default alignment of 4 would read each row as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_R16, grid->width, grid->height, grid->depth, 0, GL_RED, GL_UNSIGNED_SHORT,
                 grid->cells.data());
    // Nearest, because a blend of neighbouring cells could fall below a block's real maximum and
    // make the ray skip visible samples. The default minifying filter also expects mipmaps, which
    // this texture lacks.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_3D, 0);
}

// Reads the table back from the GPU and counts the leading entries whose four channels are all 0.
// With 256 entries and k = 64 the limit is 63.5 / 256, about 0.248. With k = 0 it is slightly
// negative, so no density counts as transparent. The read-back can stall the GPU, so
// updateSkipData() asks for it only after a change.
void tovikRender3D::findTransparentDensity(GLuint transferFunctionTexture)
{
    transparentBelow = -1.0f;
    GLint width = 0;
    glBindTexture(GL_TEXTURE_1D, transferFunctionTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &width);
    if (width > 0) {
        std::vector<float> entries(static_cast<std::size_t>(width) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_FLOAT, entries.data());
        int k = 0;
        while (k < width && entries[k * 4] == 0.0f && entries[k * 4 + 1] == 0.0f && entries[k * 4 + 2] == 0.0f
               && entries[k * 4 + 3] == 0.0f)
            ++k;
        // A linearly filtered read at density d mixes the entries around
        // d x width - 0.5: both lie among the first k (all zero) below
        // (k - 0.5) / width.
        transparentBelow = (static_cast<float>(k) - 0.5f) / static_cast<float>(width);
    }
    glBindTexture(GL_TEXTURE_1D, 0);
}

// Compares texture name and upload count together: new data loaded into the same texture keeps its
// name, and only the count reveals it. The volume and the table are checked separately, so a new
// window level does not rebuild the grid.
void tovikRender3D::updateSkipData(GLuint volumeTexture, GLuint transferFunctionTexture)
{
    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId id = volumeId();
    const unsigned volumeUploads = textures.getVolumeUploadCount(id, 0);
    if (volumeTexture == 0) {
        blockMaximumSource = 0;
    } else if (volumeTexture != blockMaximumSource || volumeUploads != blockMaximumUploads) {
        uploadBlockMaximum();
        blockMaximumSource = volumeTexture;
        blockMaximumUploads = volumeUploads;
    }
    const unsigned tableUploads = textures.getTransferFunctionUploadCount(id, 1);
    if (transferFunctionTexture == 0) {
        transparentSource = 0;
        transparentBelow = -1.0f;
    } else if (transferFunctionTexture != transparentSource || tableUploads != transparentUploads) {
        findTransparentDensity(transferFunctionTexture);
        transparentSource = transferFunctionTexture;
        transparentUploads = tableUploads;
    }
}

// The program must already be in use, since glUniform calls act on the current one, and the volume
// must not be null.
void tovikRender3D::setRayBoxUniforms(const tovikShaderProgram& p, GLint backFaceUnit, GLint frontFaceUnit) const
{
    bindUnit(backFaceUnit, GL_TEXTURE_2D, m_backFaceFBO->getColorTexture());
    glUniform1i(location(p, "backface_fbo"), backFaceUnit);
    bindUnit(frontFaceUnit, GL_TEXTURE_2D, m_frontFaceFBO->getColorTexture());
    glUniform1i(location(p, "frontface_fbo"), frontFaceUnit);
    glUniform4fv(location(p, "scaleFactors"), 1, &scaleFactors.x);
    glUniform1f(location(p, "noise_threshold"), noiseThreshold);
    glUniform1i(location(p, "state_noise_threshold"), thresholdEnabled ? 1 : 0);
    // Steps and opacity in millimetres of ray: the same anatomy looks the
    // same on any grid.
    glUniform3f(location(p, "voxel_size"), static_cast<float>(acquisition->getPixelSpacing(0)),
                static_cast<float>(acquisition->getPixelSpacing(1)),
                static_cast<float>(acquisition->getPixelSpacing(2)));
}

void tovikRender3D::raycastPass(tovikShaderProgram* program)
{
    tovikTextureManager& textures = tovikTextureManager::instance();
    const tovikStudyId id = volumeId();
    const GLuint volumeTexture = textures.getVolumeTexture(id, 0);
    const GLuint tableTexture = textures.getTransferFunctionTexture(id, 1);
    // Comes before the pass binds its own textures, because building the skip data binds and
    // unbinds textures on whichever unit is active.
    updateSkipData(volumeTexture, tableTexture);
    // Done before the program is tested, so a program that cannot be used still leaves a plain
    // grey image and not the previous frame.
    bindClearedRaycastTarget(kBackgroundGrey);
    if (program != nullptr && program->use()) {
        const tovikShaderProgram& p = *program;
        glUniform1i(location(p, "width"), acquisition->getDimensions(0));
        glUniform1i(location(p, "height"), acquisition->getDimensions(1));
        glUniform1i(location(p, "depth"), acquisition->getDimensions(2));
        glUniform1i(location(p, "steps_mode"), geometry::stepsMode(m_steps, fixedLowStepsActive, fixedLowStepsEnabled));
        bindUnit(kTransferFunctionUnit, GL_TEXTURE_1D, tableTexture);
        glUniform1i(location(p, "transferfunction"), kTransferFunctionUnit);
        bindUnit(kVolumeUnit, GL_TEXTURE_3D, volumeTexture);
        glUniform1i(location(p, "volumetexture"), kVolumeUnit);
        setRayBoxUniforms(p, kBackFaceUnit, kFrontFaceUnit);
        glUniform1i(location(p, "enableFastCR"), tovikControl::crPlaneVisible ? 1 : 0);
        const int depth = acquisition->getDimensions(2);
        // The cut slice as a fraction of the depth: slice 30 of 120 gives 0.25. A volume without
        // slices gives 0 and avoids the division.
        const float cut = depth != 0 ? static_cast<float>(tovikControl::crCutPosition) / static_cast<float>(depth) : 0;
        glUniform4f(location(p, "planeAxialCR"), 0.0f, 0.0f, -1.0f, cut);
        glUniform1i(location(p, "state_MPR_smoothing"), tovikControl::stateMPRSmoothing ? 1 : 0);
        // Recomputed for this pass, so a plane moved since the last frame is the one sent.
        updateClippingPlane();
        glUniform4fv(location(p, "clipping_plane"), 1, &clippingPlane.x);
        bindUnit(kBlockMaximumUnit, GL_TEXTURE_3D, blockMaximumTexture);
        // Set even when there is no grid. A sampler left at its default would share unit 0 with
        // the 1D transfer function, and GL refuses to draw when samplers of different types use
        // one unit.
        glUniform1i(location(p, "block_maximum"), kBlockMaximumUnit);
        glUniform1i(location(p, "block_size"), tovikBlockMaximumSide);
        glUniform1i(location(p, "skip_empty"), blockMaximumTexture != 0 ? 1 : 0);
        glUniform1f(location(p, "transparent_below"), transparentBelow);
        drawRaycastQuad();
        program->unuse();
        // The table of targets is indexed by unit number, so it has to change along with the unit
        // constants. Counting down makes unit 0 the last one handled.
        for (GLint unit = kBlockMaximumUnit; unit >= 0; --unit) {
            const GLenum targets[5] = {GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_3D};
            bindUnit(unit, targets[unit], 0);
        }
    }
    // Outside the branch, because the target was bound whether or not the program could be used.
    m_raycastFBO->release();
}

void tovikRender3D::renderRaycast()
{
    raycastPass(raycastProgram.get());
    // Returns before the clear, so the window's content is left alone when there is no image to
    // draw.
    if (!canDrawRaycastImage())
        return;
    // glClear ignores the viewport, so the grey covers the whole target even though the viewport
    // is set afterwards.
    glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setWindowViewport();
    drawRaycastImage();
}

void tovikRender3D::render()
{
    if (acquisition == nullptr)
        return;
    if (!initialized)
        initialize();
    // A study whose volume the texture manager does not hold (not described
    // yet, or refused) is not ready: its plain background, no ray cast over
    // an empty texture.
    if (tovikTextureManager::instance().getVolumeTexture(volumeId(), 0) == 0) {
        glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    // Comes after the test for a volume texture, so a study that is not ready makes no targets.
    ensureFrameBuffers();
    // The passes composite by their own rules: nothing may blend into the
    // face and ray-cast targets.
    glDisable(GL_BLEND);
    // Published again on each frame because another view may have stored its own factors since;
    // the cursor box below reads the shared copy.
    tovikControl::aspectScale = vmath::Vector3f(scaleFactors.x, scaleFactors.y, scaleFactors.z);
    pullViewState();
    updateModelView();
    const vmath::Matrix4f mvp = m_projectionMatrix * modelViewMatrix;
    updateCursorFollowingBox();
    tovikControl::mvpMatrix3D = mvp;
    // Needs the final box and scale factors, and must come before either ray cast, which reads the
    // entry and exit points from these faces.
    renderEntryExitFaces(mvp, scaleFactors);
    if (tovikControl::cropActive) {
        renderCropPath();
    } else {
        renderMeshPassesBeforeRaycast();
        renderRaycast();
        renderMeshPassesAfterRaycast();
    }
    drawOverlays();
}
