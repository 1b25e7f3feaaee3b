#ifndef TOVIKSHADERPROGRAM_H
#define TOVIKSHADERPROGRAM_H

// A GL program linked from up to four compiled stages (tovikShader).
//
// A program whose link failed keeps its id but stays unusable: use() then
// refuses it, so nothing is drawn with a broken program. The object owns its
// GL program: a new link makes a new program and then deletes the old one,
// and the destructor deletes it. Needs a current context of the shared group
// with GLEW started; a program whose group has gone is forgotten without a
// GL call.
//
// A program can instead be taken from tovikShaderProgramCache
// (linkResources): it is then the group's one program of those stages,
// shared with every other user of them and never deleted by this object.
// linkResourcesAtFirstUse names the stages only: the program is taken from
// the cache (compiled and linked there the first time) when a pass first
// uses it, so that what a view never draws with costs nothing.

#include "tovikGLOwner.h"

#include <GL/glew.h>

#include <initializer_list>

class tovikShaderProgram {
public:
    static constexpr int kMaxShaders = 4;
    // One stage of a program built from the shader resources.
    struct ResourceStage {
        GLenum type; // GL_VERTEX_SHADER, GL_GEOMETRY_SHADER or GL_FRAGMENT_SHADER
        const char* resource; // ":/" included
    };

    tovikShaderProgram();
    ~tovikShaderProgram();
    tovikShaderProgram(const tovikShaderProgram&) = delete;
    tovikShaderProgram& operator=(const tovikShaderProgram&) = delete;

    // Appends a shader id; a fifth id is refused with a message on standard
    // error and false.
    bool addShader(GLuint shaderId);
    // Creates the program, attaches the listed shaders in order and links;
    // a program linked before is deleted once the new one holds the shaders.
    // On failure prints the link log and "Failed to link shader program."
    // on standard error and returns false.
    bool link();
    // The same with the ids given instead of the list.
    bool linkShaders(GLuint s1);
    bool linkShaders(GLuint s1, GLuint s2);
    bool linkShaders(GLuint s1, GLuint s2, GLuint s3);
    bool linkShaders(GLuint s1, GLuint s2, GLuint s3, GLuint s4);

    // Takes the current group's program of these stages from
    // tovikShaderProgramCache, compiled (tovikShader's messages when verbose
    // is set) and linked there the first time; a program this object linked
    // itself is deleted first. False, as link, when the program did not link
    // (or no context is current).
    bool linkResources(std::initializer_list<ResourceStage> stages, bool verbose = true);
    // The program is the cache's, shared with its other users.
    bool isShared() const { return m_shared; }
    // Names the stages (resource names that outlive the program: literals)
    // and links nothing yet: use() or linkIfDeferred() does, with a context
    // of the group current. A program linked before is deleted now.
    void linkResourcesAtFirstUse(std::initializer_list<ResourceStage> stages, bool verbose = true);
    // Whether the link waits for the first use.
    bool isLinkDeferred() const { return m_deferredCount > 0; }
    // The deferred link now, when there is one; isLinked() after it.
    bool linkIfDeferred();

    // Makes the program current, linking a deferred program first; false,
    // changing nothing, when it did not link.
    bool use();
    void unuse();
    // Deletes the program, when there is one; the shader list stays.
    void release();

    GLuint getProgramId() const { return m_programId; }
    int getShaderCount() const { return m_count; }
    bool isLinked() const { return m_programId != 0 && m_linkStatus != 0; }

    // Prints "<title> Information \n" and the program's info log on standard
    // error; nothing when the log is empty.
    static void printInfoLog(const char* title, GLuint program);

private:
    bool linkIds(const GLuint* ids, int count);

    GLuint m_shaders[kMaxShaders] = {0, 0, 0, 0};
    int m_count = 0;
    GLuint m_programId = 0;
    GLint m_linkStatus = 0;
    bool m_shared = false;
    tovikGLOwner m_owner;
    // The stages of a link deferred to the first use.
    ResourceStage m_deferred[kMaxShaders] = {};
    int m_deferredCount = 0;
    bool m_deferredVerbose = true;
};

#endif
