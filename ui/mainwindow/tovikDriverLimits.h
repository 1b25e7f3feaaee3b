#ifndef TOVIKDRIVERLIMITS_H
#define TOVIKDRIVERLIMITS_H

class QGLFormat;

// The graphics driver's longest side of a 3D texture (GL_MAX_3D_TEXTURE_SIZE),
// asked through a context of its own on an offscreen surface in `format`, so
// that no view needs to exist yet; 0 when no such context can be made.
// Leaves no context current. GUI thread only.
int tovikMax3DTextureSide(const QGLFormat& format);

#endif
