#ifndef TOVIKFRAMEBUFFEROBJECT_H
#define TOVIKFRAMEBUFFEROBJECT_H

// An off-screen render target: a GL framebuffer object with a colour
// texture on GL_COLOR_ATTACHMENT0 and a depth texture (or a depth
// renderbuffer) on GL_DEPTH_ATTACHMENT, all of one size in pixels.
//
// The framebuffer object belongs to the context that created it; the
// textures and renderbuffers attached to it are shared with the whole
// context group. A resize destroys the record's objects and creates a new
// record at the new size. The record owns its objects: create() releases
// those of an earlier create() first, and the destructor releases them. Every
// call needs that context current; objects whose context (or group) has gone
// are forgotten without a GL call.

#include "tovikGLOwner.h"

#include <GL/glew.h>

class tovikFrameBufferObject {
public:
    // Depth modes of create().
    enum DepthMode {
        DepthTexture = 0, // a depth texture (also for unknown values)
        DepthStencilRenderbuffer = 1, // packed depth and stencil renderbuffer
        DepthRenderbuffer = 2 // a depth renderbuffer in place of the texture
    };

    tovikFrameBufferObject();
    ~tovikFrameBufferObject();
    tovikFrameBufferObject(const tovikFrameBufferObject&) = delete;
    tovikFrameBufferObject& operator=(const tovikFrameBufferObject&) = delete;

    // Builds the framebuffer object; prints "framebuffer is not ok (2)" on
    // standard output when it is incomplete (a width or height of 0, for
    // instance) and keeps the record. Leaves framebuffer 0 bound.
    void create(int width, int height, int depthMode, GLint internalFormat, GLenum target, int samples, bool mipmaps);
    // create() with GL_RGBA16, no multisampling and no mipmaps.
    void createRGBA16(int width, int height, GLenum target, int depthMode);
    // Deletes every GL object of the record (framebuffer, colour texture or
    // renderbuffer, depth texture or renderbuffer, stencil renderbuffer) and
    // clears the ids. The framebuffer is deleted only in the context that
    // made it, the rest in any context of its group.
    void destroy();

    // Binds the framebuffer to GL_FRAMEBUFFER; false without one.
    bool bind();
    // Binds framebuffer 0; false (changing nothing) without a framebuffer.
    bool release();

    GLuint getColorTexture() const { return m_colorTexture; }
    // The depth texture, or the depth renderbuffer in the renderbuffer modes.
    GLuint getDepthTexture() const { return m_depth; }
    GLuint getFramebufferId() const { return m_framebufferId; }
    GLenum getTarget() const { return m_target; }

private:
    GLuint makeDepthRenderbuffer(GLenum internalFormat, int width, int height, int samples);

    GLenum m_target = GL_TEXTURE_2D;
    GLuint m_framebufferId = 0;
    GLuint m_colorTexture = 0;
    GLuint m_depth = 0;
    // Set when m_depth names a renderbuffer rather than a texture.
    bool m_depthIsRenderbuffer = false;
    // Multisampled colour renderbuffer (samples above 0) and the separate
    // stencil renderbuffer of the packed-depth fallback; 0 when none.
    GLuint m_colorRenderbuffer = 0;
    GLuint m_stencil = 0;
    tovikGLOwner m_owner;
};

#endif
