#ifndef TOVIKCONTEXT_H
#define TOVIKCONTEXT_H

// The hidden widget whose GL context every view shares. The main window
// makes one with the application's format, no parent, no share widget and
// no flags, hides it and keeps it as long as it lives, so the context group
// outlives every view.

// GLEW before any header that pulls in gl.h.
#include <GL/glew.h>

#include <QGLWidget>

class tovikContext : public QGLWidget {
public:
    tovikContext(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget, Qt::WindowFlags flags);
    ~tovikContext() override;
};

#endif
