// Builds one GL program in a process of its own, for the shader tests: a
// stage that does not compile ends the process with status 1 by design.
//
// Usage: tovikShaderProbe <stage>... where a stage is "vert:", "geom:" or
// "frag:" followed by a resource name (":/text_vert") or a file path.
// Exit status: 0 linked, 1 a stage did not compile, 2 the program did not
// link, 3 no GL context.
#include "tovikGlTestView.h"
#include "tovikShader.h"
#include "tovikShaderProgram.h"

#include <QApplication>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);
    QApplication app(argc, argv);
    tovikGlTestView view(tovikTestFormat(), nullptr);
    if (!view.start(16, 16))
        return 3;

    tovikShaderProgram program;
    std::vector<std::unique_ptr<tovikShader>> shaders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string kind = arg.substr(0, 5);
        const std::string name = arg.substr(5);
        const GLenum type = kind == "vert:" ? GL_VERTEX_SHADER
            : kind == "geom:"               ? GL_GEOMETRY_SHADER
                                            : GL_FRAGMENT_SHADER;
        shaders.emplace_back(new tovikShader);
        const GLuint id = name.rfind(":/", 0) == 0 ? shaders.back()->compileFromResource(type, name.c_str())
                                                   : shaders.back()->compileFromFile(type, name.c_str());
        program.addShader(id);
    }
    return program.link() ? 0 : 2;
}
