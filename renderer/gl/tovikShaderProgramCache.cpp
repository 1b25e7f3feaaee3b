/*
 * Keeps one linked program per context share group and stage list. A request records the current
 * group, drops the entries of groups that have gone, then looks for an entry with the same key in
 * the current group. Only when none is found are the stages compiled, linked and stored. All
 * requests share one static list, so later ones get the same program object.
 */
#include "tovikShaderProgramCache.h"

#include "tovikGLOwner.h"
#include "tovikShader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Entry {
    tovikGLOwner group;
    std::string key;
    std::unique_ptr<tovikShaderProgram> program;
};

// Entries of the live groups. A group's entries are dropped once it has
// gone: its objects went with it, so its programs forget their names
// without a GL call.
std::vector<Entry>& liveEntries()
{
    static std::vector<Entry> entries;
    // Erasing an entry destroys its program object, so a pointer handed out for a group dangles
    // from the first call here after that group has gone.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.group.isGroupGone(); }),
                  entries.end());
    return entries;
}

// Type and name of each stage, in order: kSphere gives "35633::/sphere_vert;35632::/sphere_frag;".
// The same stages in another order make another key.
std::string keyOf(std::initializer_list<tovikShaderProgramCache::Stage> stages)
{
    std::string key;
    for (const tovikShaderProgramCache::Stage& s : stages)
        key += std::to_string(s.type) + ':' + s.resource + ';';
    return key;
}

} // namespace

const tovikShaderProgram* tovikShaderProgramCache::program(std::initializer_list<Stage> stages, bool verbose)
{
    // Doubles as the probe for a current context and, on a miss, as the entry that is stored.
    Entry entry;
    entry.group.recordCurrent();
    if (entry.group.isGroupGone())
        return nullptr;
    entry.key = keyOf(stages);
    std::vector<Entry>& entries = liveEntries();
    for (const Entry& e : entries)
        if (e.key == entry.key && e.group.isGroupCurrent())
            return e.program.get();

    entry.program.reset(new tovikShaderProgram);
    {
        // The stage objects are deleted once linked; the program keeps them.
        std::vector<std::unique_ptr<tovikShader>> compiled;
        for (const Stage& s : stages) {
            compiled.emplace_back(new tovikShader);
            compiled.back()->setVerbose(verbose);
            entry.program->addShader(compiled.back()->compileFromResource(s.type, s.resource));
        }
        entry.program->link();
    }
    // Stored whether or not the link succeeded. The program sits behind a unique_ptr, so its
    // address survives the list growing.
    entries.push_back(std::move(entry));
    return entries.back().program.get();
}

const tovikShaderProgram* tovikShaderProgramCache::program(const tovikProgramStages& stages, bool verbose)
{
    // A missing geometry stage is left out of the list, as keyOf cannot append a null name.
    if (stages.geometry != nullptr)
        return program({{GL_VERTEX_SHADER, stages.vertex},
                        {GL_GEOMETRY_SHADER, stages.geometry},
                        {GL_FRAGMENT_SHADER, stages.fragment}},
                       verbose);
    return program({{GL_VERTEX_SHADER, stages.vertex}, {GL_FRAGMENT_SHADER, stages.fragment}}, verbose);
}

int tovikShaderProgramCache::programCount()
{
    const std::vector<Entry>& entries = liveEntries();
    return int(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.group.isGroupCurrent(); }));
}
