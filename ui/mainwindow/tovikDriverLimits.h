#ifndef TOVIKDRIVERLIMITS_H
#define TOVIKDRIVERLIMITS_H

class QGLFormat;
class QGLWidget;

// The graphics driver's longest side of a 3D texture (GL_MAX_3D_TEXTURE_SIZE),
// asked in the context of `shared` (the hidden widget whose context the
// views share) when it has a valid one, otherwise through a context of its
// own on an offscreen surface in `format`, so that no view needs to exist
// yet; 0 when no context can be had. Leaves no context current. GUI thread
// only.
int tovikMax3DTextureSide(const QGLFormat& format, QGLWidget* shared = nullptr);

#endif
