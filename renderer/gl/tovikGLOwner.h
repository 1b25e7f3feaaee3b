#ifndef TOVIKGLOWNER_H
#define TOVIKGLOWNER_H

// Where a set of GL names was made, so that their owner releases them only
// where they still mean its objects.
//
// Vertex arrays and framebuffer objects stay in the context that made them;
// programs, shaders, buffers, textures and renderbuffers belong to its share
// group (every view shares one through tovikContext). A name is deleted only
// with a context current in which it is still valid: the recorded context
// itself for per-context names, any context of the recorded group for shared
// ones. When that context or group has gone, its objects went with it and
// the name is forgotten without a GL call: another context may have given
// the same number to a live object. GUI thread only.

#include <QPointer>

// Qt's context header does not go with GLEW's, so it stays out of this one.
class QOpenGLContext;
class QOpenGLContextGroup;

class tovikGLOwner {
public:
    // Records the current context and its group (nothing is current: both
    // stay unset and nothing can be released later).
    void recordCurrent();
    void clear();

    // The recorded context is alive and current.
    bool isContextCurrent() const;
    // A context of the recorded share group is current.
    bool isGroupCurrent() const;
    // No group was recorded, or the recorded one has gone.
    bool isGroupGone() const { return m_group.isNull(); }

private:
    QPointer<QOpenGLContext> m_context;
    QPointer<QOpenGLContextGroup> m_group;
};

#endif
