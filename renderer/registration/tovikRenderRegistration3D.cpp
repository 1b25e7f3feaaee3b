// Set-up of the registration 3D renderer and the registration run of its
// first initialisation: the engine's two input records, their masked
// working copies, the run, and the publication of the matrices and maps.
#include "tovikRenderRegistration3D.h"

#include "QWidgetOpenGL.h"
#include "Registration.h"
#include "RegistrationListener.h"
#include "RegistrationVolume.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikCursorFrame.h"
#include "tovikFrameBufferObject.h"
#include "tovikGLNames.h"
#include "tovikPrimitive.h"
#include "tovikRegistrationMaps.h"
#include "tovikRegistrationMasking.h"
#include "tovikRegistrationMatrices.h"
#include "tovikRegistrationRecord.h"
#include "tovikShaderProgram.h"
#include "tovikShaderStages.h"
#include "tovikTextRenderer.h"
#include "tovikTextureManager.h"

#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

// Width and height in pixels that initialize() starts from for the render targets and the frame
// size.
const int kStartSize = 400;

// One handler shared by all renderers. As a function-local static it is constructed at its first
// use, so it does not depend on the order in which other statics are initialised.
tovikRenderRegistration3D::AlertHandler& alertHandler()
{
    static tovikRenderRegistration3D::AlertHandler handler;
    return handler;
}

vmath::Vector4f dimensionsOf(const tovikAcquisition& volume)
{
    return vmath::Vector4f(volume.getDimensions(0), volume.getDimensions(1), volume.getDimensions(2), 1.0f);
}

// E[L] / (2^b - 1) of the volume's equalisation table (the level clamped to
// the table).
float normalisedNoise(const tovikAcquisition& volume, int level)
{
    // The level is narrowed to 16 bits before it is looked up, so it has to lie in 0 .. 65535 on
    // arrival.
    return tovikRayCastGeometry::normalisedThreshold(volume.equalizationTable, volume.equalizationTableSize,
                                                     static_cast<std::uint16_t>(level), volume.getBitsAllocated());
}

void publishIdentity()
{
    // A default-made Matrix4f serves as the identity. Both matrices are replaced together, so that
    // they remain each other's inverse.
    tovikControl::registrationMatrix = vmath::Matrix4f();
    tovikControl::invRegistrationMatrix = vmath::Matrix4f();
}

} // namespace

tovikRenderRegistration3D::tovikRenderRegistration3D() : textRenderer(new tovikTextRenderer)
{
    setType(kType);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            viewAngles[i][k] = tovikRegistrationMasking::kViewAngles[i][k];
    // Stays the outcome's message until a registration run, or the taking over of a loaded matrix,
    // replaces it.
    outcome.message = "tovikRenderRegistration3D -> Not initialised yet!";
}

tovikRenderRegistration3D::~tovikRenderRegistration3D()
{
    release();
}

void tovikRenderRegistration3D::release()
{
    destroyFrameBuffers();
    releaseSharedPrograms();
    for (auto* program : {&registerDepthProgram, &fusedRaycastProgram, &fusedCropRaycastProgram})
        program->reset();
    for (auto& arm : cursorArms)
        arm.reset();
    textRenderer->release();
    // The names go back together with the owner that createGeometryBuffers() recorded. Vertex
    // arrays and buffers are separate kinds of GL name, hence the two lists.
    tovikGLNames::release(bufferOwner, {&m_raycastQuadArray, &m_resultQuadArray, &cubeArray, &meshArray},
                          {&m_quadBuffers[0], &m_quadBuffers[1], &m_quadBuffers[2], &m_quadBuffers[3], &cubeBuffer,
                           &cubeIndices, &meshBuffer});
    // The next buffers will start empty, so nothing may still claim that the cube or the mesh has
    // been uploaded.
    cubeUploaded = false;
    boxChanged = true;
    meshBufferBytes = 0;
    // The registered flag is deliberately not cleared: the next initialize() rebuilds the GL
    // objects without running the registration a second time.
    initialized = false;
}

tovikRenderRegistration3D::AlertHandler tovikRenderRegistration3D::setAlertHandler(const AlertHandler& handler)
{
    // The earlier handler is copied before it is overwritten and returned, so that a caller can
    // put it back afterwards.
    AlertHandler previous = alertHandler();
    alertHandler() = handler;
    return previous;
}

void tovikRenderRegistration3D::alert(const QString& text) const
{
    // Written before the user is asked, so the text is on standard error even while the message
    // box is still open.
    std::cerr << text.toStdString() << std::endl;
    // Without a handler a modal box is shown, which holds up the calling code until it is closed;
    // a handler lets the run go on unattended.
    if (alertHandler())
        alertHandler()(text);
    else
        QMessageBox::warning(widget, "Alert", text);
}

void tovikRenderRegistration3D::setAcquisitions(tovikAcquisition* referenceVolume, tovikAcquisition* floatingVolume)
{
    // initialize() registers the pair it finds at its first full pass, so both volumes have to be
    // set before it. A null volume leaves the earlier extents and dimensions in place.
    reference = referenceVolume;
    floating = floatingVolume;
    if (reference != nullptr) {
        referenceExtents = reference->cursorFrame().scaleFactors();
        referenceDimensions = dimensionsOf(*reference);
    }
    if (floating != nullptr) {
        floatingExtents = floating->cursorFrame().scaleFactors();
        floatingDimensions = dimensionsOf(*floating);
    }
}

void tovikRenderRegistration3D::setPreAlignment(const PreAlignmentOptions* options)
{
    // Copied, so the caller's options need not outlive the call; null keeps the options already
    // held.
    if (options != nullptr)
        preAlignment = *options;
}

// --- GL resources.

void tovikRenderRegistration3D::createFrameBuffers(int width, int height)
{
    // The scaled size is cut off, not rounded: a width of 401 at a scale of 0.5 gives 200.
    const int sw = static_cast<int>(static_cast<float>(width) * fboScale);
    const int sh = static_cast<int>(static_cast<float>(height) * fboScale);
    createRayTargets(sw, sh, tovikFrameBufferObject::DepthTexture);
    // The crop's targets are made with the others, not at the first crop.
    if (!hasCropTargets())
        createCropTargets(sw, sh);
    // The first-hit targets take the full size, without fboScale, unlike the ray targets above.
    makeFrameBuffer(firstHitFrontFBO, width, height, tovikFrameBufferObject::DepthTexture);
    if (!firstHitBackFBO)
        makeFrameBuffer(firstHitBackFBO, width, height, tovikFrameBufferObject::DepthTexture);
}

void tovikRenderRegistration3D::destroyFrameBuffers()
{
    destroyRayTargets();
    // The class name is needed: this class's own destroyFrameBuffers() hides the base version that
    // takes a list.
    tovikRenderRayCast::destroyFrameBuffers({&firstHitFrontFBO, &firstHitBackFBO});
}

void tovikRenderRegistration3D::buildPrograms()
{
    linkSharedPrograms();
    linkProgramTable({
        {&registerDepthProgram, tovikShaderStages::kRegisterDepth},
        {&fusedRaycastProgram, tovikShaderStages::kFusedRaycast},
        {&fusedCropRaycastProgram, tovikShaderStages::kFusedCropRaycast},
    });
}

void tovikRenderRegistration3D::createGeometryBuffers()
{
    // Recorded before the first name is generated, so that release() can return the names under
    // the owner they were made with.
    bufferOwner.recordCurrent();
    createScreenQuads();
    glGenVertexArrays(1, &cubeArray);
    glGenBuffers(1, &cubeBuffer);
    glGenBuffers(1, &cubeIndices);
    glGenVertexArrays(1, &meshArray);
    glGenBuffers(1, &meshBuffer);
    glBindVertexArray(meshArray);
    // The attribute call below stores the buffer bound at that moment in the vertex array, so
    // meshBuffer has to be bound first; unbinding it afterwards does not undo this. Stride 0 means
    // tightly packed positions, three floats or 12 bytes per vertex.
    glBindBuffer(GL_ARRAY_BUFFER, meshBuffer);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    cubeUploaded = false;
    boxChanged = true;
    meshBufferBytes = 0;
}

void tovikRenderRegistration3D::setupLabel()
{
    setupViewLabel(*textRenderer);
}

void tovikRenderRegistration3D::initialize()
{
    // A second call without a release() in between does nothing, so the targets, programs and
    // buffers are not made twice.
    if (initialized)
        return;
    createFrameBuffers(kStartSize, kStartSize);
    lowSteps = lowStepsEnabled = progressive = false;
    fboScale = 1.0f;
    box = tovikRayCastGeometry::Box();
    boxChanged = true;
    frameWidth = frameHeight = kStartSize;
    m_steps = 0;
    // Programs and buffers have to exist before runRegistration(), because the background masking
    // draws with them.
    buildPrograms();
    createCursorArms(cursorArms);
    createGeometryBuffers();
    textRenderer->initialize();
    setupLabel();
    initialized = true;
    // A view made again after release() takes the registration as it is.
    if (registered)
        return;
    // Set before the run, not after it, so that a failed registration is not tried again whenever
    // the view is rebuilt.
    registered = true;
    noiseThresholdOn = false;

    // Noise levels: those loaded with a matrix file, or the volumes' own,
    // which are then published.
    float referenceNoise = 0.0f, floatingNoise = 0.0f;
    if (reference != nullptr && floating != nullptr) {
        if (!tovikControl::registrationMatrixLoaded) {
            tovikControl::noiseThreshold = reference->getNoiseThreshold();
            tovikControl::referenceNoiseThreshold = floating->getNoiseThreshold();
        }
        noiseThresholdOn = tovikControl::noiseThreshold > 0;
        referenceNoise = normalisedNoise(*reference, tovikControl::noiseThreshold);
        floatingNoise = normalisedNoise(*floating, tovikControl::referenceNoiseThreshold);
        noiseThreshold = referenceNoise;
    }
    // Also called without two volumes: unless a matrix was loaded, runEngine() then reports the
    // problem and the identity is published. The call after it needs the matrices that this one
    // leaves behind.
    runRegistration(referenceNoise, floatingNoise);
    publishRegistrationResult();
}

// --- The registration run.

void tovikRenderRegistration3D::prepareRecord(tovikAcquisition& volume, RegistrationVolume& record, float noise)
{
    // Fills the record and gives it a private copy of the samples, in which the masking clears the
    // background. Working on a copy keeps the volume's own samples as they are for display.
    tovikRegistrationRecord::fill(volume, record);
    std::unique_ptr<std::uint16_t[]> copy = tovikRegistrationRecord::copySamples(volume);
    // The exception ends the preparation; runEngine() catches it and shows its text to the user.
    if (!copy)
        throw std::runtime_error("tovikRenderRegistration3D::runRegistration -> The samples of a volume do not cover "
                                 "its grid!");
    // Only lent to the record while the masking runs: if that throws, copy frees the samples and
    // the record must not be used any more.
    record.samples = copy.get();
    const GLuint texture = tovikTextureManager::instance().getVolumeTexture(volume.id, 0);
    // Without the volume's texture, or the masking program, every ray would
    // miss and the whole copy be cleared: the copy then stays as it is.
    if (texture != 0 && registerDepthProgram && registerDepthProgram->linkIfDeferred()) {
        depthVolumeTexture = texture;
        float extents[4], halfExtents[4];
        // Fills extents and halfExtents, which the masking reads, so the box comes first. It has
        // this volume's proportions and is deleted after use, since the other volume needs its
        // own.
        createVolumeBox(record, extents, halfExtents);
        maskBackgroundByDepth(record, extents, halfExtents, noise);
        deleteVolumeBox();
    } else {
        std::cerr << "tovikRenderRegistration3D::runRegistration -> No volume texture for volume " << volume.id
                  << ": its background is not masked." << std::endl;
    }
    // From here the record holds the only pointer to the samples, and the caller has to take
    // ownership, as runEngine() does with reset().
    copy.release();
}

bool tovikRenderRegistration3D::runEngine(float referenceNoise, float floatingNoise)
{
    RegistrationVolume referenceRecord, floatingRecord;
    // The working copies are owned here until the engine takes them over.
    std::unique_ptr<std::uint16_t[]> referenceCopy, floatingCopy;
    try {
        if (reference == nullptr || floating == nullptr)
            throw std::runtime_error("tovikRenderRegistration3D::runRegistration -> A registration needs two "
                                     "volumes!");
        prepareRecord(*reference, referenceRecord, referenceNoise);
        // Taken over at once, so that the reference copy is still freed if preparing the floating
        // record throws.
        referenceCopy.reset(referenceRecord.samples);
        prepareRecord(*floating, floatingRecord, floatingNoise);
        floatingCopy.reset(floatingRecord.samples);
    } catch (const std::exception& e) {
        outcome = tovikRegistrationOutcome();
        outcome.message = e.what();
    }
    // floatingCopy is set last in the block above, so a throw at any earlier point leaves it empty
    // and leads here, with the reason in outcome.
    if (!referenceCopy || !floatingCopy) {
        alert(QString("The registration could not be run:\n%1\n\nThe volumes are shown without registration.")
                  .arg(QString::fromStdString(outcome.message)));
        return false;
    }

    double forward[16], inverse[16];
    // Gives both matrices defined values for the finiteness test below, even if run() throws
    // before writing them.
    identityMatrix4(forward);
    identityMatrix4(inverse);
    // From this point the samples are no longer freed here, so they are not deleted twice.
    referenceCopy.release();
    floatingCopy.release();
    // Whatever the run throws is turned into an outcome, so that runRegistration() still gets to
    // publish matrices and to mark the registration as done.
    try {
        Registration registration;
        outcome = registration.run(referenceRecord, floatingRecord, forward, inverse, listener, preAlignment);
    } catch (const std::exception& e) {
        outcome = tovikRegistrationOutcome();
        outcome.message = std::string("Registration::run -> ") + e.what();
    } catch (...) {
        outcome = tovikRegistrationOutcome();
        outcome.message = "Registration::run -> Unknown error!";
    }
    // A matrix with a NaN or an infinity counts as a failure whatever the status says, since it
    // would spoil each position mapped through it. The status is then set to match, for those who
    // read outcome.
    if (outcome.status == tovikRegistrationStatus::Failed || !isFiniteMatrix4(forward) || !isFiniteMatrix4(inverse)) {
        outcome.status = tovikRegistrationStatus::Failed;
        alert(QString("The registration failed:\n%1\n\nThe volumes are shown without registration.")
                  .arg(QString::fromStdString(outcome.message)));
        return false;
    }
    // Reached only when both matrices have passed the test, so the shared pair is never half
    // replaced by a failed run.
    tovikControl::registrationMatrix = tovikRegistrationMaps::fromEngine(forward);
    tovikControl::invRegistrationMatrix = tovikRegistrationMaps::fromEngine(inverse);
    return true;
}

void tovikRenderRegistration3D::runRegistration(float referenceNoise, float floatingNoise)
{
    // With a loaded matrix the engine is not run at all, and the two noise values go unused.
    if (tovikControl::registrationMatrixLoaded) {
        tovikControl::registrationDone = true;
        double forward[16], inverse[16];
        // The elements are widened to double in their stored order, as the inversion works on
        // doubles.
        for (int k = 0; k < 16; ++k)
            forward[k] = tovikControl::registrationMatrix.data[k];
        outcome = tovikRegistrationOutcome();
        // The loaded matrix is already the shared forward one, so only its inverse has to be
        // added. If it has none, the identity replaces both, since the forward matrix alone would
        // not match any inverse.
        if (invertMatrix4(forward, inverse)) {
            tovikControl::invRegistrationMatrix = tovikRegistrationMaps::fromEngine(inverse);
            outcome.status = tovikRegistrationStatus::Success;
        } else {
            publishIdentity();
            outcome.message = "tovikRenderRegistration3D::runRegistration -> The loaded registration matrix has no "
                              "inverse!";
            alert("The loaded registration matrix is singular or not finite and was refused.\n\nThe volumes are "
                  "shown without registration.");
        }
        listener = nullptr;
        return;
    }
    // runEngine() writes the shared matrices only on success; after a failure they could still
    // hold an earlier pair, which the identity replaces.
    if (!runEngine(referenceNoise, floatingNoise))
        publishIdentity();
    // Set after a failure as well: it says that the attempt is over, while outcome tells how it
    // ended.
    tovikControl::registrationDone = true;
    // The listener belongs to the caller's progress dialog, which goes once
    // the run has returned.
    listener = nullptr;
}

void tovikRenderRegistration3D::publishRegistrationResult()
{
    // The maps need the cursor frames of both volumes, so with one missing the shared values stay
    // as they were.
    if (reference == nullptr || floating == nullptr)
        return;
    tovikControl::floatingAcquisitionId = reference->id;
    tovikControl::referenceAcquisitionId = floating->id;
    // Reads x, y and z as three consecutive floats starting at x; w is left out.
    for (int i = 0; i < 3; ++i)
        tovikControl::sliceTexScale[i] = (&referenceExtents.x)[i];
    // Uses whichever matrices runRegistration() left behind, be they from the engine, from a
    // loaded matrix or the identity, so it has to run after it.
    const tovikRegistrationMaps::Maps maps
        = tovikRegistrationMaps::compute(tovikControl::registrationMatrix, tovikControl::invRegistrationMatrix,
                                         reference->cursorFrame(), floating->cursorFrame());
    tovikControl::projectionMatrix3D = maps.projection;
    tovikControl::modelViewMatrix3D = maps.modelView;
    tovikControl::sliceMatrix2D = maps.slice;
}
