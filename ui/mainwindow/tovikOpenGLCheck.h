#ifndef TOVIKOPENGLCHECK_H
#define TOVIKOPENGLCHECK_H

// Whether this system can run the views: a valid OpenGL context of version
// 3.3 or later in the core profile that can be made current. Qt's own "has
// OpenGL" only says that the platform has some GL at all. Needs the
// QGuiApplication. Writes the version found (or why there is none) into
// report when it is not null.
//
// With shared given (the main window's hidden widget holding the context
// every view shares, made with the application's format) its context is the
// one checked: no context is made for the question. Without it a context is
// made and checked on a hidden surface.

#include <string>

class QGLWidget;

bool tovikHasOpenGL33(std::string* report = nullptr, QGLWidget* shared = nullptr);

#endif
