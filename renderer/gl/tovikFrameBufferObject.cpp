/*
 * Builds, binds and frees an off-screen render target. create first frees the earlier objects,
 * then takes one of two colour paths, a texture or a multisampled renderbuffer, and finally
 * attaches a depth renderbuffer if the mode asks for one. m_owner remembers the context the
 * objects were made in, and destroy consults it to decide which of them can be deleted now. An id
 * of 0 means "no such object" throughout, which is what bind, release and destroy test.
 */
#include "tovikFrameBufferObject.h"

#include <algorithm>
#include <cassert>
#include <iostream>

tovikFrameBufferObject::tovikFrameBufferObject() = default;

tovikFrameBufferObject::~tovikFrameBufferObject()
{
    destroy();
}

void tovikFrameBufferObject::createRGBA16(int width, int height, GLenum target, int depthMode)
{
    // create takes the depth mode before the target, the reverse of the order here. Both are plain
    // integers, so a swap would still compile.
    create(width, height, depthMode, GL_RGBA16, target, 0, false);
}

GLuint tovikFrameBufferObject::makeDepthRenderbuffer(GLenum internalFormat, int width, int height, int samples)
{
    GLuint depth_buffer = 0;
    glGenRenderbuffers(1, &depth_buffer);
    // A generated name becomes a renderbuffer only when first bound, so the assertion holds only
    // after this call. The buffer is left bound; create unbinds it once the attachments are made.
    glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer);
    assert(glIsRenderbuffer(depth_buffer));
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    return depth_buffer;
}

void tovikFrameBufferObject::create(int width, int height, int depthMode, GLint internalFormat, GLenum target,
                                    int samples, bool mipmaps)
{
    // Must come before recordCurrent: destroy needs m_owner to still name the context of the old
    // objects.
    destroy();
    m_target = target;
    m_owner.recordCurrent();
    glGenFramebuffers(1, &m_framebufferId);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);

    if (samples <= 0) {
        // A negative count becomes 0, so the depth code below sees one value for "not
        // multisampled".
        samples = 0;
        glGenTextures(1, &m_colorTexture);
        glBindTexture(target, m_colorTexture);
        // The filters first: under the default mipmap filter the driver may
        // make (and clear) room for a whole chain of levels for the first
        // image already.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(target, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Reserves every level down to 1 x 1 without filling it: 5 x 3 is followed by 2 x 1 and 1
        // x 1. The max keeps the shorter side at 1 while the longer one is still being halved.
        if (mipmaps && (width > 1 || height > 1)) {
            int w = width, h = height;
            for (int level = 1; w > 1 || h > 1; ++level) {
                w = std::max(1, w / 2);
                h = std::max(1, h / 2);
                glTexImage2D(target, level, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            }
        }
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(target, 0);

        // A depth renderbuffer asked for takes the depth texture's place
        // below: no texture is made for it (the driver clears every new
        // texture).
        if (depthMode != DepthStencilRenderbuffer && depthMode != DepthRenderbuffer) {
            glGenTextures(1, &m_depth);
            glBindTexture(target, m_depth);
            glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(target, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
            glBindTexture(target, 0);
        }

        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, m_colorTexture, 0);
        // destroy zeroed m_depth, so a non-zero id here is the texture made just above. A depth
        // renderbuffer is attached further down.
        if (m_depth != 0)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, m_depth, 0);
        const GLenum drawBuffers[] = {GL_COLOR_ATTACHMENT0};
        glDrawBuffers(1, drawBuffers);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            std::cout << "framebuffer is not ok (2)" << std::endl;
        glBindTexture(target, 0);
    } else {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // A request above the driver's limit would be a GL error and leave the renderbuffer
        // without storage. Asking for 16 where the limit is 8 gives 8.
        samples = std::min(samples, static_cast<int>(maxSamples));
        glGenRenderbuffers(1, &m_colorRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderbuffer);
        // The driver may allocate more samples than requested. The actual count is read back for
        // the depth and stencil buffers, because a framebuffer is complete only if its attachments
        // agree on the number of samples.
        GLint used = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &used);
        samples = used;
    }

    if (depthMode == DepthStencilRenderbuffer || depthMode == DepthRenderbuffer) {
        // True from the start for a plain depth renderbuffer, and set later if the packed format
        // is refused; either way the block after this one makes the depth buffer.
        bool separate = depthMode == DepthRenderbuffer;
        if (depthMode == DepthStencilRenderbuffer) {
            m_depth = makeDepthRenderbuffer(GL_DEPTH24_STENCIL8, width, height, samples);
            m_depthIsRenderbuffer = true;
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                // The driver does not accept the packed buffer in this combination. It is detached
                // and deleted, stencil gets a renderbuffer of its own here, and setting separate
                // leaves depth to the next block.
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
                glDeleteRenderbuffers(1, &m_depth);
                m_depth = 0;
                separate = true;
                GLuint stencil_buffer = 0;
                glGenRenderbuffers(1, &stencil_buffer);
                glBindRenderbuffer(GL_RENDERBUFFER, stencil_buffer);
                assert(glIsRenderbuffer(stencil_buffer));
                if (samples > 0)
                    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_STENCIL_INDEX8, width, height);
                else
                    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_buffer);
                m_stencil = stencil_buffer;
            }
        }
        if (separate) {
            m_depth = makeDepthRenderbuffer(samples > 0 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT, width, height,
                                            samples);
            m_depthIsRenderbuffer = true;
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void tovikFrameBufferObject::destroy()
{
    // Framebuffer names are private to a context: in another one the same number could be an
    // unrelated framebuffer, even within the group.
    if (m_framebufferId != 0 && m_owner.isContextCurrent())
        glDeleteFramebuffers(1, &m_framebufferId);
    if (m_owner.isGroupCurrent()) {
        if (m_colorTexture != 0)
            glDeleteTextures(1, &m_colorTexture);
        if (m_colorRenderbuffer != 0)
            glDeleteRenderbuffers(1, &m_colorRenderbuffer);
        if (m_depth != 0) {
            // Textures and renderbuffers are numbered separately, so the wrong delete call could
            // remove some other object that has the same number.
            if (m_depthIsRenderbuffer)
                glDeleteRenderbuffers(1, &m_depth);
            else
                glDeleteTextures(1, &m_depth);
        }
        if (m_stencil != 0)
            glDeleteRenderbuffers(1, &m_stencil);
    }
    // Done even when nothing could be deleted: the ids are dropped, so a later destroy cannot
    // delete a number that GL has since given to another object.
    m_owner.clear();
    m_framebufferId = m_colorTexture = m_colorRenderbuffer = m_depth = m_stencil = 0;
    m_depthIsRenderbuffer = false;
}

bool tovikFrameBufferObject::bind()
{
    // Binding id 0 would select the default framebuffer, and the caller's drawing would land there
    // instead of off screen.
    if (m_framebufferId == 0)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
    return true;
}

bool tovikFrameBufferObject::release()
{
    if (m_framebufferId == 0)
        return false;
    // Returns to framebuffer 0, not to whichever was bound before bind, so nested use has to
    // rebind the outer target itself.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}
