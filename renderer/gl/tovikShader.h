#ifndef TOVIKSHADER_H
#define TOVIKSHADER_H

// One GLSL stage, compiled from a Qt resource (":/text_vert") or a file.
//
// A stage that does not compile ends the process with exit status 1 after
// printing its info log and its whole source on standard error: a program
// built on a broken stage would draw nothing and hide the fault.
//
// The object owns the GL shader it compiled last: a new compile and the
// destructor delete it (GL keeps a deleted shader alive while a program
// still has it attached, so a linked program is not harmed). Needs a current
// context of the shared group with GLEW started; a shader whose group has
// gone is forgotten without a GL call.

#include "tovikGLOwner.h"

#include <GL/glew.h>

#include <string>

class tovikShader {
public:
    tovikShader();
    ~tovikShader();
    tovikShader(const tovikShader&) = delete;
    tovikShader& operator=(const tovikShader&) = delete;

    // Reads the resource named (":/" included) and compiles it as a stage of
    // the type (GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER),
    // its #include lines expanded.
    GLuint compileFromResource(GLenum type, const char* name);
    // The same from a file path; the file is read without line-end
    // translation.
    GLuint compileFromFile(GLenum type, const char* path);
    // Compiles the source into a new shader object (the previous one is
    // deleted first); returns its id, or ends the process.
    GLuint compile(GLenum type, const std::string& source);
    // Deletes the shader object, when there is one, and clears the id.
    void release();

    // The whole resource (or file) as UTF-8 text up to its first zero byte;
    // empty, with "Unable to open file: '<name>'" on standard error, when it
    // cannot be opened.
    static std::string readResource(const char* name);
    // The source with every line that starts #include ":/name" replaced by
    // that resource's text (one level; a resource that cannot be opened
    // leaves nothing, with readResource's message, and the compile fails).
    static std::string expandIncludes(const std::string& source);
    // The whole file, bytes as they are; empty with the same message when it
    // cannot be opened.
    static std::string readFile(const char* path);

    void setVerbose(bool verbose) { m_verbose = verbose; }
    bool getVerbose() const { return m_verbose; }
    const char* getStageName() const { return m_stageName; }
    const std::string& getSource() const { return m_source; }
    void setStageName(GLenum type);
    GLuint getShaderId() const { return m_shaderId; }
    void printSource() const;
    void printInfoLog(const char* title, GLuint program) const;

private:
    std::string m_source;
    const char* m_stageName = "";
    GLuint m_shaderId = 0;
    tovikGLOwner m_owner;
    bool m_named = false;
    std::string m_name;
    bool m_verbose = true;
};

#endif
