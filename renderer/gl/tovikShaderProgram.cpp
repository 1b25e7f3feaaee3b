/*
 * Links shader stages into a GL program and makes it current, with two kinds of ownership.
 * Programs linked from shader ids belong to the object and are deleted by release; those taken
 * from the cache are borrowed, marked by m_shared, and only forgotten. A list of resource stages
 * can also be stored, in which case the first use() links it through the cache. A program that
 * failed to link has a zero status, and use() refuses it.
 */
#include "tovikShaderProgram.h"

#include "tovikShaderProgramCache.h"

#include <iostream>
#include <vector>

tovikShaderProgram::tovikShaderProgram() = default;

tovikShaderProgram::~tovikShaderProgram()
{
    release();
}

void tovikShaderProgram::release()
{
    // A shared program belongs to the cache and may serve other objects too, so deleting it here
    // would take it from them.
    if (m_programId != 0 && !m_shared && m_owner.isGroupCurrent())
        glDeleteProgram(m_programId);
    m_programId = 0;
    m_linkStatus = 0;
    m_shared = false;
    m_owner.clear();
}

bool tovikShaderProgram::linkResources(std::initializer_list<ResourceStage> stages, bool verbose)
{
    const tovikShaderProgram* linked = tovikShaderProgramCache::program(stages, verbose);
    release();
    if (linked == nullptr)
        return false;
    m_programId = linked->m_programId;
    m_linkStatus = linked->m_linkStatus;
    m_shared = true;
    m_owner.recordCurrent();
    return m_linkStatus != 0;
}

void tovikShaderProgram::linkResourcesAtFirstUse(std::initializer_list<ResourceStage> stages, bool verbose)
{
    release();
    m_deferredCount = 0;
    for (const ResourceStage& stage : stages)
        if (m_deferredCount < kMaxShaders)
            m_deferred[m_deferredCount++] = stage;
    m_deferredVerbose = verbose;
}

bool tovikShaderProgram::linkIfDeferred()
{
    if (m_deferredCount == 0)
        return isLinked();
    // A braced list has its length fixed in the source, so each stage count needs a call of its
    // own.
    const ResourceStage* s = m_deferred;
    const int n = m_deferredCount;
    // Cleared before linking, so that a failed link is not tried again at each use(); later calls
    // just report isLinked().
    m_deferredCount = 0;
    // The cache takes the list as given; a program has two or three stages.
    switch (n) {
    case 1:
        return linkResources({s[0]}, m_deferredVerbose);
    case 2:
        return linkResources({s[0], s[1]}, m_deferredVerbose);
    case 3:
        return linkResources({s[0], s[1], s[2]}, m_deferredVerbose);
    default:
        return linkResources({s[0], s[1], s[2], s[3]}, m_deferredVerbose);
    }
}

bool tovikShaderProgram::addShader(GLuint shaderId)
{
    if (m_count >= kMaxShaders) {
        std::cerr << "tovikShaderProgram::addShader -> A program holds at most " << kMaxShaders
                  << " shaders! Value = " << shaderId << std::endl;
        return false;
    }
    // Only the id is stored, so the shader must still exist when link() attaches it. link() leaves
    // the list as it is, and a second call attaches the same ids again.
    m_shaders[m_count++] = shaderId;
    return true;
}

bool tovikShaderProgram::link()
{
    return linkIds(m_shaders, m_count);
}

bool tovikShaderProgram::linkShaders(GLuint s1)
{
    const GLuint ids[] = {s1};
    return linkIds(ids, 1);
}

bool tovikShaderProgram::linkShaders(GLuint s1, GLuint s2)
{
    const GLuint ids[] = {s1, s2};
    return linkIds(ids, 2);
}

bool tovikShaderProgram::linkShaders(GLuint s1, GLuint s2, GLuint s3)
{
    const GLuint ids[] = {s1, s2, s3};
    return linkIds(ids, 3);
}

bool tovikShaderProgram::linkShaders(GLuint s1, GLuint s2, GLuint s3, GLuint s4)
{
    const GLuint ids[] = {s1, s2, s3, s4};
    return linkIds(ids, 4);
}

bool tovikShaderProgram::linkIds(const GLuint* ids, int count)
{
    const GLuint program = glCreateProgram();
    for (int i = 0; i < count; ++i)
        glAttachShader(program, ids[i]);
    // The old program goes only now: shaders whose own objects were deleted
    // live on while a program holds them, and the new one holds them now.
    release();
    m_programId = program;
    m_owner.recordCurrent();
    glLinkProgram(m_programId);
    m_linkStatus = 0;
    glGetProgramiv(m_programId, GL_LINK_STATUS, &m_linkStatus);
    if (m_linkStatus != 0)
        return true;
    // The failed program keeps its id, which the log query needs, until release() or the next link
    // deletes it.
    printInfoLog("Linking", m_programId);
    std::cerr << "Failed to link shader program." << std::endl;
    return false;
}

bool tovikShaderProgram::use()
{
    if (m_deferredCount > 0)
        linkIfDeferred();
    // On false the program that was current before stays current, so a caller has to check the
    // result before it sets uniforms or draws.
    if (m_programId == 0 || m_linkStatus == 0)
        return false;
    glUseProgram(m_programId);
    return true;
}

void tovikShaderProgram::unuse()
{
    glUseProgram(0);
}

void tovikShaderProgram::printInfoLog(const char* title, GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // The length includes the terminating zero and is 0 when there is no log, so log[0] below is
    // read only from a non-empty buffer.
    if (length < 1)
        return;
    std::vector<char> log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, length, &written, log.data());
    if (written == 0 || log[0] == '\0')
        return;
    std::cerr << title << " Information \n" << log.data() << std::endl;
}
