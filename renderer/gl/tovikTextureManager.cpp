/*
 * Holds the volume and transfer function textures of the studies, each addressed by study id and
 * kind. The setters make no GL call: they store a description as pending, and the first getter
 * call for the texture uploads it, so that call needs a current context. A later description
 * replaces the pending one and is uploaded into the same texture name. For 16-bit single-channel
 * volumes a grid of block maxima is computed on another thread meanwhile and collected at the
 * upload. A volume that the driver refuses leaves an error text, and its getter returns 0.
 */
#include "tovikTextureManager.h"

#include "tovikGLStartup.h"
#include "tovikOutOfMemory.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

namespace {
// The setters drop ids outside the study range, so the lists never hold an entry for one and the
// getters need no such test.
bool isIgnoredId(tovikStudyId id)
{
    return id >= kStudyIdCount;
}

// A texture name has meaning only inside its share group; deleting it under another group could
// hit an unrelated texture. Clearing the name makes a second call harmless.
template <typename E> void deleteTexture(E& entry)
{
    if (entry.texture != 0 && entry.owner.isGroupCurrent())
        glDeleteTextures(1, &entry.texture);
    entry.texture = 0;
}

template <typename E> void deleteTextures(std::vector<E>& list)
{
    for (E& entry : list)
        deleteTexture(entry);
}

// Removes the entries of every kind for this study; erase returns the next entry, so the iterator
// advances only when nothing was erased.
template <typename E> void removeEntries(std::vector<E>& list, tovikStudyId id)
{
    for (auto it = list.begin(); it != list.end();) {
        if (it->id == id) {
            deleteTexture(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

std::string sizeText(GLsizei width, GLsizei height, GLsizei depth)
{
    return std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(depth);
}

std::string uploadFailure(GLsizei width, GLsizei height, GLsizei depth, GLenum failure)
{
    return "The upload of the volume of " + sizeText(width, height, depth) + " voxels failed with GL_"
        + glErrorName(failure);
}

// Why the GPU cannot take the 3D upload, or empty when it can (as far as the
// driver tells before the upload).
std::string volumeRefusal(GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                          GLenum type)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxSize);
    if (width < 1 || height < 1 || depth < 1)
        return "The volume of " + sizeText(width, height, depth) + " voxels has an empty side";
    // Tested before the proxy, so that the message can name the limit: with 2048 per side, 512 x
    // 512 x 3000 is refused for its depth.
    if (width > maxSize || height > maxSize || depth > maxSize)
        return "The volume of " + sizeText(width, height, depth)
            + " voxels is larger than this graphics driver's 3D texture limit of " + std::to_string(maxSize)
            + " voxels per side";
    // A proxy upload allocates nothing and takes no samples; the driver only checks whether it
    // could hold such a texture.
    glTexImage3D(GL_PROXY_TEXTURE_3D, 0, internalFormat, width, height, depth, 0, format, type, nullptr);
    const GLenum failure = glGetError();
    if (failure != GL_NO_ERROR)
        return uploadFailure(width, height, depth, failure);
    // For a texture it cannot hold, the driver reports a proxy width of 0 rather than raising an
    // error.
    GLint proxyWidth = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &proxyWidth);
    if (proxyWidth == 0)
        return "The graphics driver cannot hold the volume of " + sizeText(width, height, depth)
            + " voxels as one 3D texture";
    return std::string();
}
}

tovikTextureManager& tovikTextureManager::instance()
{
    // Never destroyed: its textures belong to a context group that may be
    // gone by the time static destructors run.
    static tovikTextureManager* manager = new tovikTextureManager;
    return *manager;
}

tovikTextureManager::tovikTextureManager() = default;
tovikTextureManager::~tovikTextureManager()
{
    deleteTextures(m_volumes);
    deleteTextures(m_transferFunctions);
}

// At most one entry exists per id and kind, since the setters add one only after this finds none.
// The pointer is good until the list next grows or shrinks.
template <typename E> E* tovikTextureManager::find(std::vector<E>& list, tovikStudyId id, int kind)
{
    for (E& entry : list)
        if (entry.id == id && entry.kind == kind)
            return &entry;
    return nullptr;
}

template <typename E> const E* tovikTextureManager::find(const std::vector<E>& list, tovikStudyId id, int kind)
{
    for (const E& entry : list)
        if (entry.id == id && entry.kind == kind)
            return &entry;
    return nullptr;
}

// Only the pointer to the table is kept, so the caller's array must stay alive and unchanged until
// the getter has uploaded it. Setting it again before that replaces the description, and only the
// last one reaches the GPU.
void tovikTextureManager::setTransferFunctionData(tovikStudyId id, GLint internalFormat, GLsizei width, GLenum format,
                                                  GLenum type, const void* data, int kind)
{
    if (isIgnoredId(id))
        return;
    std::unique_ptr<TransferFunctionUpload> upload(
        new TransferFunctionUpload{internalFormat, width, format, type, data});
    if (TransferFunctionEntry* entry = find(m_transferFunctions, id, kind))
        entry->pending = std::move(upload);
    else
        m_transferFunctions.push_back(
            TransferFunctionEntry{kind, id, 0, std::move(upload), 0, std::string(), tovikGLOwner(), nullptr});
}

// Takes ownership of data, which must come from new[]. The samples are freed after the upload, on
// a refusal, or when a newer description replaces them.
void tovikTextureManager::setVolumeData(tovikStudyId id, GLint internalFormat, GLsizei width, GLsizei height,
                                        GLsizei depth, GLenum format, GLenum type, unsigned short* data, int kind)
{
    // Owned before the id is tested, so an ignored id frees the samples too.
    std::unique_ptr<unsigned short[]> samples(data);
    if (isIgnoredId(id))
        return;
    std::unique_ptr<VolumeUpload> upload(
        new VolumeUpload{internalFormat, width, height, depth, format, type, std::move(samples), {}});
    if (format == GL_RED && type == GL_UNSIGNED_SHORT && upload->data) {
        // The worker reads through a plain pointer. Moving the description into the list moves
        // only its owner, so the array stays where it is.
        const std::uint16_t* values = upload->data.get();
        try {
            upload->blockMaximum = std::async(std::launch::async, [values, width, height, depth] {
                return tovikComputeBlockMaximum(values, width, height, depth);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the volume is described all the same, and
            // its ray cast steps through every sample.
        }
    }
    if (VolumeEntry* entry = find(m_volumes, id, kind)) {
        // Destroying a replaced description waits for its worker if that is still running. The
        // future is declared after the samples and so goes first, which keeps the array alive
        // until the worker has finished.
        entry->pending = std::move(upload);
        // Lets the new volume be tried after an earlier one was refused.
        entry->error.clear();
    } else {
        m_volumes.push_back(VolumeEntry{kind, id, 0, std::move(upload), 0, std::string(), tovikGLOwner(), nullptr});
    }
}

GLuint tovikTextureManager::getTransferFunctionTexture(tovikStudyId id, int kind)
{
    for (std::size_t i = 0; i < m_transferFunctions.size(); ++i) {
        if (m_transferFunctions[i].id == id && m_transferFunctions[i].kind == kind) {
            // Only the first call after a new description uploads; later calls just return the
            // name.
            if (m_transferFunctions[i].pending)
                uploadTransferFunctionTexture(i);
            return m_transferFunctions[i].texture;
        }
    }
    return 0;
}

GLuint tovikTextureManager::getVolumeTexture(tovikStudyId id, int kind)
{
    for (std::size_t i = 0; i < m_volumes.size(); ++i) {
        if (m_volumes[i].id == id && m_volumes[i].kind == kind) {
            if (m_volumes[i].pending)
                uploadVolumeTexture(i);
            // After a refusal the entry may still hold the texture of an earlier volume; returning
            // 0 keeps that from being drawn as the new one.
            return m_volumes[i].error.empty() ? m_volumes[i].texture : 0;
        }
    }
    return 0;
}

unsigned tovikTextureManager::getTransferFunctionUploadCount(tovikStudyId id, int kind) const
{
    const TransferFunctionEntry* entry = find(m_transferFunctions, id, kind);
    return entry != nullptr ? entry->uploads : 0;
}

unsigned tovikTextureManager::getVolumeUploadCount(tovikStudyId id, int kind) const
{
    const VolumeEntry* entry = find(m_volumes, id, kind);
    return entry != nullptr ? entry->uploads : 0;
}

std::string tovikTextureManager::getVolumeError(tovikStudyId id, int kind) const
{
    const VolumeEntry* entry = find(m_volumes, id, kind);
    return entry != nullptr ? entry->error : std::string();
}

// Null until a volume has been uploaded, and for volumes whose grid was not computed. While a
// newer volume is pending this is still the grid of the uploaded one. The shared pointer lets a
// caller keep the grid after the entry has gone.
std::shared_ptr<const tovikBlockMaximum> tovikTextureManager::getVolumeBlockMaximum(tovikStudyId id, int kind) const
{
    const VolumeEntry* entry = find(m_volumes, id, kind);
    return entry != nullptr ? entry->blockMaximum : nullptr;
}

void tovikTextureManager::removeTextures(tovikStudyId id)
{
    removeEntries(m_volumes, id);
    removeEntries(m_transferFunctions, id);
}

bool tovikTextureManager::isTransferFunctionPending(tovikStudyId id, int kind) const
{
    const TransferFunctionEntry* entry = find(m_transferFunctions, id, kind);
    return entry != nullptr && entry->pending != nullptr;
}

bool tovikTextureManager::isVolumePending(tovikStudyId id, int kind) const
{
    const VolumeEntry* entry = find(m_volumes, id, kind);
    return entry != nullptr && entry->pending != nullptr;
}

void tovikTextureManager::uploadTransferFunctionTexture(std::size_t index)
{
    TransferFunctionEntry& entry = m_transferFunctions[index];
    const TransferFunctionUpload& upload = *entry.pending;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The name is made once; later uploads redefine its image, so users of the name see the new
    // table.
    if (entry.texture == 0) {
        glGenTextures(1, &entry.texture);
        entry.owner.recordCurrent();
    }
    glBindTexture(GL_TEXTURE_1D, entry.texture);
    glTexImage1D(GL_TEXTURE_1D, 0, upload.internalFormat, upload.width, 0, upload.format, upload.type, upload.data);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Under the default repeat mode, linear filtering at either end of the table would blend its
    // first and last entries.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_1D, 0);
    entry.pending.reset();
    ++entry.uploads;
}

// Checks the volume first, then uploads it, then collects its grid. Any failure goes through
// refuseVolume, which drops the description, so nothing may read upload after that call.
void tovikTextureManager::uploadVolumeTexture(std::size_t index)
{
    VolumeEntry& entry = m_volumes[index];
    VolumeUpload& upload = *entry.pending;
    // Errors left by earlier calls are reported here, so that the check after
    // the upload sees only its own.
    checkGLError(__FILE__, __LINE__);
    entry.error
        = volumeRefusal(upload.internalFormat, upload.width, upload.height, upload.depth, upload.format, upload.type);
    if (!entry.error.empty()) {
        refuseVolume(entry);
        return;
    }
    // Rows are tightly packed. Under the default alignment of 4, a row of 5 samples (10 bytes)
    // would be read as 12 and the following rows would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (entry.texture == 0) {
        glGenTextures(1, &entry.texture);
        entry.owner.recordCurrent();
    }
    glBindTexture(GL_TEXTURE_3D, entry.texture);
    // The filters before the image: under the default mipmap filter the
    // driver may make room for a whole chain of levels.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage3D(GL_TEXTURE_3D, 0, upload.internalFormat, upload.width, upload.height, upload.depth, 0, upload.format,
                 upload.type, upload.data.get());
    // The proxy test only predicts; the real allocation can still fail and is known only from
    // here.
    const GLenum failure = glGetError();
    if (failure != GL_NO_ERROR) {
        glBindTexture(GL_TEXTURE_3D, 0);
        entry.error = uploadFailure(upload.width, upload.height, upload.depth, failure);
        // Two bytes per sample: 512 x 512 x 300 gives 157,286,400. Widened before multiplying, as
        // the product can exceed an int.
        const std::size_t bytes
            = std::size_t(upload.width) * std::size_t(upload.height) * std::size_t(upload.depth) * 2;
        const std::string purpose = "its texture of " + sizeText(upload.width, upload.height, upload.depth) + " voxels";
        // The description (and `upload` with it) goes here.
        refuseVolume(entry);
        if (failure == GL_OUT_OF_MEMORY)
            reportOutOfMemory(tovikOutOfMemoryText("uploading a volume to the graphics driver", bytes, purpose));
        return;
    }
    // Samples outside the volume read the border colour, zero by default, instead of repeating the
    // outermost slices.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_BORDER);
    glBindTexture(GL_TEXTURE_3D, 0);
    // The old grid describes the replaced volume; kept beside the new samples, it would give wrong
    // maxima.
    entry.blockMaximum.reset();
    if (upload.blockMaximum.valid()) {
        try {
            // Waits for the worker if it is still running and rethrows what it threw. This must
            // come before the description is dropped, because the future lives in it.
            entry.blockMaximum = std::make_shared<const tovikBlockMaximum>(upload.blockMaximum.get());
        } catch (const std::exception&) {
            // No room for the grid: the ray cast steps through every sample.
        }
    }
    // The equalised copy is not needed once it is on the GPU.
    entry.pending.reset();
    ++entry.uploads;
}

// Expects the reason in entry.error and puts the method name before it. With the description gone,
// later getter calls return 0 without trying or printing again, until setVolumeData brings a new
// volume.
void tovikTextureManager::refuseVolume(VolumeEntry& entry)
{
    entry.error = "tovikTextureManager::getVolumeTexture -> " + entry.error;
    std::cerr << entry.error << std::endl;
    entry.blockMaximum.reset();
    entry.pending.reset();
}
