/*
 * Turns GLSL text from a resource, a file or a string into one compiled GL shader object. The two
 * compileFrom methods note the name for messages, read the text and hand it to compile, which
 * drops the earlier object, keeps the source and either returns the new id or ends the process, so
 * callers never receive the id of a failed compile. The id and the context group recorded with it
 * go together: release consults both before it deletes anything.
 */
#include "tovikShader.h"

#include "tovikShaderProgram.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

tovikShader::tovikShader() = default;

tovikShader::~tovikShader()
{
    release();
}

void tovikShader::release()
{
    // A shader id means something only within its context group. With another group current the
    // same number could name an unrelated shader, so the delete is skipped and the id just
    // forgotten.
    if (m_shaderId != 0 && m_owner.isGroupCurrent())
        glDeleteShader(m_shaderId);
    m_shaderId = 0;
    m_owner.clear();
}

// The name points at a string literal, so nothing has to be freed. compile tests support with its
// own list of types, which has to be kept in step with these cases.
void tovikShader::setStageName(GLenum type)
{
    switch (type) {
    case GL_VERTEX_SHADER:
        m_stageName = "vertex";
        break;
    case GL_FRAGMENT_SHADER:
        m_stageName = "fragment";
        break;
    case GL_GEOMETRY_SHADER:
        m_stageName = "geometry";
        break;
    case GL_TESS_CONTROL_SHADER:
        m_stageName = "tessControl";
        break;
    default:
        m_stageName = "unsupported";
        break;
    }
}

GLuint tovikShader::compileFromResource(GLenum type, const char* name)
{
    m_named = true;
    m_name = name;
    return compile(type, expandIncludes(readResource(name)));
}

GLuint tovikShader::compileFromFile(GLenum type, const char* path)
{
    m_named = true;
    m_name = path;
    return compile(type, readFile(path));
}

GLuint tovikShader::compile(GLenum type, const std::string& source)
{
    release();
    setStageName(type);
    m_source = source;
    GLint status = GL_FALSE;
    // An unsupported stage type has no shader object to compile into; it is
    // a compile failure like any other.
    const bool supported = type == GL_VERTEX_SHADER || type == GL_FRAGMENT_SHADER || type == GL_GEOMETRY_SHADER
        || type == GL_TESS_CONTROL_SHADER;
    m_shaderId = supported ? glCreateShader(type) : 0;
    m_owner.recordCurrent();
    if (m_shaderId != 0) {
        const char* text = m_source.c_str();
        // A null length array makes GL read up to the terminating zero. GL copies the text, so the
        // local pointer need not outlive the call.
        glShaderSource(m_shaderId, 1, &text, nullptr);
        glCompileShader(m_shaderId);
        glGetShaderiv(m_shaderId, GL_COMPILE_STATUS, &status);
    }
    if (status != GL_FALSE) {
        if (m_verbose)
            std::cout << m_stageName << " shader successfully compiled.\nFile: " << m_name << std::endl << std::endl;
        return m_shaderId;
    }

    std::cerr << "Failed to compile " << m_stageName << " shader - Filename: " << m_name << std::endl;
    std::cout << std::endl;
    std::string log;
    if (m_shaderId != 0) {
        GLint length = 0;
        glGetShaderiv(m_shaderId, GL_INFO_LOG_LENGTH, &length);
        // The reported length is 0 when there is no log; the extra byte keeps the buffer non-empty
        // and zero-terminated even then.
        std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        glGetShaderInfoLog(m_shaderId, static_cast<GLsizei>(buffer.size()), nullptr, buffer.data());
        log = buffer.data();
    }
    std::cerr << "Shader compilation failed: " << log << std::endl << "Source: " << std::endl << m_source << std::endl;
    std::cout << std::endl;
    std::exit(1);
}

std::string tovikShader::readResource(const char* name)
{
    QFile file(QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "Unable to open file: '" << name << "'" << std::endl;
        return std::string();
    }
    const QByteArray bytes = file.readAll();
    // Text up to the first zero byte, as a C string would end.
    return std::string(bytes.constData());
}

std::string tovikShader::expandIncludes(const std::string& source)
{
    const std::string directive = "#include \"";
    std::string out;
    std::size_t begin = 0;
    while (begin < source.size()) {
        std::size_t end = source.find('\n', begin);
        end = end == std::string::npos ? source.size() : end + 1;
        const std::string line = source.substr(begin, end - begin);
        const std::size_t close = line.find('"', directive.size());
        // The directive is 10 characters long and must start the line: in #include ":/ab" the
        // closing quote is at index 14, so the name is the 4 characters from index 10. An indented
        // directive passes through unchanged.
        if (line.rfind(directive, 0) == 0 && close != std::string::npos) {
            out += readResource(line.substr(directive.size(), close - directive.size()).c_str());
            // A resource without a final newline would otherwise run into the next source line.
            if (!out.empty() && out.back() != '\n')
                out += '\n';
        } else {
            out += line;
        }
        begin = end;
    }
    return out;
}

std::string tovikShader::readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "Unable to open file: '" << path << "'" << std::endl;
        return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void tovikShader::printSource() const
{
    std::cout << std::endl
              << "***Printing source " << m_stageName << " shader***" << std::endl
              << m_source << std::endl
              << std::endl;
}

void tovikShader::printInfoLog(const char* title, GLuint program) const
{
    tovikShaderProgram::printInfoLog(title, program);
}
