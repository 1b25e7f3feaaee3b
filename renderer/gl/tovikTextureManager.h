#ifndef TOVIKTEXTUREMANAGER_H
#define TOVIKTEXTUREMANAGER_H

// Owner of the GL textures that carry the studies' data: one 3D texture per
// volume (kind 0) and one 1D texture per transfer-function table (kind 1),
// keyed by the volume's study id (tovikStudyId) and the kind, until
// removeTextures.
//
// Data is described without a GL context (when a study is loaded or its
// transfer function changes) and uploaded by the first getter call after
// it, inside a renderer's paint, with a context of the shared group
// current. A re-description under a known key re-specifies the same
// texture name, so the names renderers hold stay valid. The single instance
// is never destroyed, so its textures live as long as the program; a manager
// of its own deletes its textures in its destructor when a context of their
// group is current. GUI thread only.
//
// A volume the GPU cannot hold is refused at its upload: a side longer than
// GL_MAX_3D_TEXTURE_SIZE, a size the driver's proxy check turns down, or a
// GL error from the upload itself. The getter then returns 0 (the view
// shows nothing rather than stale or partial data), the reason is printed
// on standard error and kept for the caller to show (getVolumeError) until
// the key is described again. A refusal for want of memory
// (GL_OUT_OF_MEMORY) is also reported with reportOutOfMemory, with the size
// of the texture.
//
// For a volume of 16-bit samples (GL_RED, GL_UNSIGNED_SHORT) a thread of its
// own works out the samples' block-maximum grid (tovikBlockMaximum.h) from
// the description on, while the program goes on; the upload waits for it
// and keeps it with the texture, for the ray cast to skip empty space by.

#include "tovikBlockMaximum.h"
#include "tovikGLOwner.h"
#include "tovikStudyId.h"

#include <GL/glew.h>

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

class tovikTextureManager {
public:
    // The single instance, created empty on the first call.
    static tovikTextureManager& instance();

    // A manager of its own (the program uses instance()).
    tovikTextureManager();
    ~tovikTextureManager();
    tovikTextureManager(const tovikTextureManager&) = delete;
    tovikTextureManager& operator=(const tovikTextureManager&) = delete;

    // Describes a 1D upload of width texels for (id, kind). The data stays
    // owned by the caller and must live until the next getter call uploads
    // it. An id of kStudyIdCount (32768) or above is ignored.
    void setTransferFunctionData(tovikStudyId id, GLint internalFormat, GLsizei width, GLenum format, GLenum type,
                                 const void* data, int kind);
    // Describes a 3D upload of width x height x depth samples (x fastest)
    // for (id, kind). The manager takes the buffer, which must come from
    // new[]: it is freed after its upload, when a newer description replaces
    // it, or at once when the id is ignored.
    void setVolumeData(tovikStudyId id, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,
                       GLenum format, GLenum type, unsigned short* data, int kind);

    // The texture for (id, kind), uploading a pending description first
    // (needs the context current then); 0, with no GL call, for a key never
    // described; 0 for a volume whose upload was refused.
    GLuint getTransferFunctionTexture(tovikStudyId id, int kind);
    GLuint getVolumeTexture(tovikStudyId id, int kind);
    // Why the last upload of (id, kind) was refused
    // ("tovikTextureManager::getVolumeTexture -> ..."); empty when it was
    // not, or when the key has been described again since.
    std::string getVolumeError(tovikStudyId id, int kind) const;
    // The block-maximum grid of the samples last uploaded for (id, kind);
    // null for a key never uploaded, a refused upload, samples of another
    // type, or a grid there was no room for.
    std::shared_ptr<const tovikBlockMaximum> getVolumeBlockMaximum(tovikStudyId id, int kind) const;

    // Removes every key of the volume id, of either kind, with what is
    // pending for it: a study's textures go with the study. The texture
    // names are deleted when a context of their group is current and
    // forgotten otherwise; a later description under the id starts anew.
    void removeTextures(tovikStudyId id);

    // Inspection of the queue: the number of keys of each list, and whether
    // a key has a description waiting for its upload.
    std::size_t getTransferFunctionCount() const { return m_transferFunctions.size(); }
    std::size_t getVolumeCount() const { return m_volumes.size(); }
    bool isTransferFunctionPending(tovikStudyId id, int kind) const;
    bool isVolumePending(tovikStudyId id, int kind) const;

    // The number of uploads made so far for a key (0 for a key never
    // uploaded): a renderer that derives data from a texture's contents
    // compares it with the count it derived them at.
    unsigned getTransferFunctionUploadCount(tovikStudyId id, int kind) const;
    unsigned getVolumeUploadCount(tovikStudyId id, int kind) const;

private:
    struct TransferFunctionUpload {
        GLint internalFormat;
        GLsizei width;
        GLenum format;
        GLenum type;
        const void* data;
    };
    struct VolumeUpload {
        GLint internalFormat;
        GLsizei width, height, depth;
        GLenum format;
        GLenum type;
        std::unique_ptr<unsigned short[]> data;
        // Reads data: declared after it, so that it is waited for before
        // data goes.
        std::future<tovikBlockMaximum> blockMaximum;
    };
    template <typename Upload> struct Entry {
        int kind;
        tovikStudyId id;
        GLuint texture;
        std::unique_ptr<Upload> pending;
        unsigned uploads = 0;
        std::string error;
        tovikGLOwner owner;
        // Volumes only: the grid of the samples uploaded last.
        std::shared_ptr<const tovikBlockMaximum> blockMaximum;
    };
    using TransferFunctionEntry = Entry<TransferFunctionUpload>;
    using VolumeEntry = Entry<VolumeUpload>;

    template <typename E> static E* find(std::vector<E>& list, tovikStudyId id, int kind);
    template <typename E> static const E* find(const std::vector<E>& list, tovikStudyId id, int kind);

    void uploadTransferFunctionTexture(std::size_t entry);
    void uploadVolumeTexture(std::size_t entry);
    // Records the refusal, prints it and drops the description.
    static void refuseVolume(VolumeEntry& entry);

    std::vector<VolumeEntry> m_volumes;
    std::vector<TransferFunctionEntry> m_transferFunctions;
};

#endif
