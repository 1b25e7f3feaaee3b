#ifndef TOVIKGLSTARTUP_H
#define TOVIKGLSTARTUP_H

// GL start-up of the program: the application's GL format, the profile
// reports, GLEW start-up and GL error names.
//
// Every report goes to standard output; each line end flushes.

#include <GL/glew.h>

#include <QGLFormat>

// Fills the application's format in place: OpenGL 3.3, core profile, depth
// buffer and alpha channel on; then prints "***Setting GLFormat***".
void setGLFormat(QGLFormat& format);

// Prints the fixed "***Checking Current System Profile***" report. Its text
// does not depend on the system.
void checkCurrentSystemProfile();

// Prints the profile and the version of the format.
void checkNewFormatProfile(QGLFormat format);

// The profile text of checkNewFormatProfile: "CoreProfile",
// "CompatibilityProfile", "NoProfile" or "Unknow Profile".
const char* glProfileName(QGLFormat::OpenGLContextProfile profile);

// Starts GLEW for a format whose context is current. A core-profile format
// turns glewExperimental on first. When glewInit fails it prints
// "Glew isn't ok" and ends the process with exit status 1.
void initGlew(QGLFormat format);

// The name of a GL error code without its "GL_" prefix ("INVALID_ENUM", ...);
// an empty text for a code it does not know.
const char* glErrorName(GLenum error);

// Prints "GL_<name> - <file>:<line>" for every pending GL error of the
// current context. Stops after a bounded number of reports, so that a lost
// context (which may report an error forever) cannot hang the caller.
// Returns the number of errors printed.
int checkGLError(const char* file, int line);

#endif
