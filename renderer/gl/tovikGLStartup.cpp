/*
 * Prepares a QGLFormat, starts GLEW and turns GL codes into text on standard output. The format
 * has to be filled before a context is created from it, and initGlew needs that context current,
 * because glewInit looks up its entry points there. checkGLError can run at any later point and
 * takes its names from glErrorName.
 */
#include "tovikGLStartup.h"

#include <cstdlib>
#include <iostream>

namespace {
// A context that was lost keeps returning GL_CONTEXT_LOST (or another code)
// on every call; real contexts hold one flag per error kind, far fewer.
const int kMaxReportedErrors = 32;
}

void setGLFormat(QGLFormat& format)
{
    // These are requests: the context made from the format may be granted something different.
    format.setVersion(3, 3);
    format.setProfile(QGLFormat::CoreProfile);
    format.setDepth(true);
    format.setAlpha(true);
    std::cout << std::endl << "***Setting GLFormat***" << std::endl << std::endl;
}

void checkCurrentSystemProfile()
{
    std::cout << std::endl
              << "***Checking Current System Profile***" << std::endl
              << "Format: NoProfile" << std::endl
              << std::endl;
}

const char* glProfileName(QGLFormat::OpenGLContextProfile profile)
{
    switch (profile) {
    case QGLFormat::CoreProfile:
        return "CoreProfile";
    case QGLFormat::CompatibilityProfile:
        return "CompatibilityProfile";
    case QGLFormat::NoProfile:
        return "NoProfile";
    }
    // Reached only by a value outside the three enumerators, as the switch has no default.
    return "Unknow Profile";
}

void checkNewFormatProfile(QGLFormat format)
{
    std::cout << std::endl
              << "***Checking New Format Profile***" << std::endl
              << "Format Profile: " << glProfileName(format.profile()) << std::endl
              << "OpenGL Version Profile: " << format.majorVersion() << "." << format.minorVersion() << std::endl
              << std::endl;
}

void initGlew(QGLFormat format)
{
    std::cout << std::endl << "*****************Initializing Glew*****************" << std::endl;
    if (format.profile() == QGLFormat::CoreProfile) {
        // Has to be set before glewInit, which reads it to load entry points that the extension
        // string does not announce.
        glewExperimental = GL_TRUE;
        std::cout << "Experimental Glew is enabled";
    } else {
        std::cout << "Experimental Glew is disabled";
    }
    std::cout << std::endl;
    if (glewInit() != GLEW_OK) {
        std::cout << "Glew isn't ok" << std::endl;
        std::exit(1);
    }
    std::cout << "Initialize Glew is ok" << std::endl;
    // glewInit on a core profile asks for GL_EXTENSIONS and leaves
    // GL_INVALID_ENUM behind.
    glGetError();
    std::cout << std::endl;
}

const char* glErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "INVALID_FRAMEBUFFER_OPERATION";
    default:
        // With an empty name checkGLError prints "GL_" followed directly by the file and line.
        return "";
    }
}

int checkGLError(const char* file, int line)
{
    int reported = 0;
    // Each glGetError call fetches and clears one flag, so the loop runs until none is pending or
    // 32 are printed; the result lies between 0 and 32.
    for (GLenum error = glGetError(); error != GL_NO_ERROR && reported < kMaxReportedErrors; error = glGetError()) {
        std::cout << "GL_" << glErrorName(error) << " - " << file << ":" << line << std::endl;
        ++reported;
    }
    return reported;
}
