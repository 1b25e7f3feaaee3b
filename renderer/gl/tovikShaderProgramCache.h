#ifndef TOVIKSHADERPROGRAMCACHE_H
#define TOVIKSHADERPROGRAMCACHE_H

// The programs linked from the shader resources, one per list of stages in
// each context share group.
//
// Every view of a study makes the same programs, and all views share one
// group through tovikContext, so a program linked once serves them all. The
// cache owns what it links for the life of the group: the renderers holding
// such a program never delete it, and GL lets it go with the group's last
// context; a group that has gone is forgotten without a GL call. A stage
// that fails to compile ends the process as tovikShader does. A link that
// fails is reported once and remembered: every later request for the same
// stages gets the same program, which use() refuses.
//
// A shared program keeps the uniform values last set in it by any of its
// users: a user sets every uniform whose value is its own before each draw.
// GUI thread only, with a context of the group current and GLEW started.

#include "tovikShaderProgram.h"
#include "tovikShaderStages.h"

#include <initializer_list>

class tovikShaderProgramCache {
public:
    using Stage = tovikShaderProgram::ResourceStage;

    // The program of these stages (attached in this order) in the current
    // context's group: the one linked before, or compiled and linked now
    // (tovikShader's compile messages when verbose is set). Null when no
    // context is current.
    static const tovikShaderProgram* program(std::initializer_list<Stage> stages, bool verbose);
    // The same for an entry of tovikShaderStages: its vertex, geometry (when
    // it has one) and fragment stage, as the renderers link it.
    static const tovikShaderProgram* program(const tovikProgramStages& stages, bool verbose);
    // The programs the cache holds for the current context's group.
    static int programCount();
};

#endif
