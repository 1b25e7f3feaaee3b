// Every program of these views compiles and links; compile and link
// failures are reported as the program reports them. Each program is
// built in a child process, since a stage that fails to compile ends its
// process.
#include "tovikGlTestView.h"
#include "tovikShader.h"
#include "tovikShaderProgram.h"
#include "tovikShaderProgramCache.h"
#include "tovikShaderStages.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
struct ProbeResult {
    int exitCode;
    std::string out, err;
};

// Starts a probe for each program at once and collects their results in
// order; the probes are independent processes.
std::vector<ProbeResult> runProbes(const std::vector<QStringList>& programs)
{
    std::vector<std::unique_ptr<QProcess>> probes;
    for (const QStringList& stages : programs) {
        probes.emplace_back(new QProcess);
        probes.back()->start(TOVIK_SHADER_PROBE, stages);
    }
    std::vector<ProbeResult> results;
    for (auto& probe : probes) {
        probe->waitForFinished(60000);
        // Qt's own start-up notes are not the program's.
        std::string err;
        for (const QByteArray& line : probe->readAllStandardError().split('\n'))
            if (!line.startsWith("QStandardPaths:"))
                err += line.toStdString() + "\n";
        err.pop_back();
        results.push_back({probe->exitStatus() == QProcess::NormalExit ? probe->exitCode() : -1,
                           probe->readAllStandardOutput().toStdString(), err});
    }
    return results;
}

ProbeResult runProbe(const QStringList& stages)
{
    return runProbes({stages}).front();
}

const std::string dataDir = std::string(TOVIK_SOURCE_DIR) + "/tests/renderer/data/";
}

namespace {

// The stage aliases of the shader resource file ("text_vert", ...).
QStringList stagesOfResourceFile()
{
    QFile qrc(QString::fromStdString(std::string(TOVIK_SOURCE_DIR) + "/resources/shaders.qrc"));
    EXPECT_TRUE(qrc.open(QIODevice::ReadOnly | QIODevice::Text));
    const QRegularExpression entry("<file alias=\"([^\"]+_(?:vert|geom|frag))\">[^<]+</file>");
    QStringList stages;
    QRegularExpressionMatchIterator it = entry.globalMatch(QString::fromUtf8(qrc.readAll()));
    while (it.hasNext())
        stages << it.next().captured(1);
    return stages;
}

// The programs the renderers link, from their table, as the probe takes
// them ("vert::/text_vert", ...).
std::vector<QStringList> programsOfTheRenderers()
{
    std::vector<QStringList> programs;
    for (const tovikProgramStages* p : tovikShaderStages::kAll) {
        QStringList program = {QString("vert:") + p->vertex};
        if (p->geometry != nullptr)
            program << QString("geom:") + p->geometry;
        program << QString("frag:") + p->fragment;
        programs.push_back(program);
    }
    return programs;
}

} // namespace

// Every program the renderers link compiles and links, and every stage of
// the resource file is one of theirs: a stage no program uses is reported.
TEST(ShaderPrograms, EveryProgramCompilesAndLinks)
{
    const std::vector<QStringList> programs = programsOfTheRenderers();
    QSet<QString> used;
    for (const QStringList& program : programs)
        for (const QString& stage : program)
            used.insert(stage.mid(7)); // past "vert::/"
    QStringList unused;
    for (const QString& stage : stagesOfResourceFile())
        if (!used.contains(stage))
            unused << stage;
    EXPECT_TRUE(unused.isEmpty()) << unused.join(' ').toStdString();
    const std::vector<ProbeResult> results = runProbes(programs);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const QStringList& stages = programs[i];
        const ProbeResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << stages.join(' ').toStdString() << "\n" << r.err;
        for (const QString& stage : stages) {
            const std::string name = stage.mid(5).toStdString();
            EXPECT_NE(r.out.find(" shader successfully compiled.\nFile: " + name + "\n\n"), std::string::npos) << r.out;
        }
        EXPECT_EQ(r.err, "");
    }
}

TEST(ShaderPrograms, CompileFailureEndsTheProcessWithItsLogAndSource)
{
    const std::string broken = dataDir + "broken.frag";
    const ProbeResult r = runProbe(
        {"vert:" + QString::fromStdString(dataDir) + "plain.vert", "frag:" + QString::fromStdString(broken)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("Failed to compile fragment shader - Filename: " + broken + "\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Shader compilation failed: "), std::string::npos);
    EXPECT_NE(r.err.find("undeclaredValue"), std::string::npos);
    EXPECT_NE(r.err.find("Source: \n#version 330 core\nout vec4 FragColor;"), std::string::npos) << r.err;
}

TEST(ShaderPrograms, MissingResourceIsReportedAndBuildsNothing)
{
    const ProbeResult r = runProbe({"vert::/no_such_vert", "frag::/text_frag"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Unable to open file: ':/no_such_vert'\n"), std::string::npos) << r.err;
}

TEST(ShaderPrograms, LinkFailureIsReported)
{
    const ProbeResult r = runProbe({"vert:" + QString::fromStdString(dataDir) + "plain.vert",
                                    "frag:" + QString::fromStdString(dataDir) + "noMain.frag"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("Linking Information \n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Failed to link shader program.\n"), std::string::npos) << r.err;
}

// In this process: programs that may not be used, quiet shaders, and the
// four shader slots.
TEST(ShaderPrograms, UnlinkedOrFailedProgramsAreRefused)
{
    tovikGlTestView view(tovikTestFormat(), nullptr);
    ASSERT_TRUE(view.start(16, 16));

    tovikShader vertex, fragment, good;
    vertex.setVerbose(false);
    fragment.setVerbose(false);
    good.setVerbose(false);
    testing::internal::CaptureStdout();
    const GLuint v = vertex.compileFromFile(GL_VERTEX_SHADER, (dataDir + "plain.vert").c_str());
    const GLuint f = fragment.compileFromFile(GL_FRAGMENT_SHADER, (dataDir + "noMain.frag").c_str());
    const GLuint g = good.compileFromResource(GL_FRAGMENT_SHADER, ":/text_frag");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(vertex.getStageName(), "vertex");

    tovikShaderProgram linked;
    EXPECT_FALSE(linked.use());
    ASSERT_TRUE(linked.linkShaders(v, g));
    ASSERT_TRUE(linked.use());

    tovikShaderProgram failed;
    failed.addShader(v);
    failed.addShader(f);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(failed.link());
    testing::internal::GetCapturedStderr();
    EXPECT_NE(failed.getProgramId(), 0u);
    EXPECT_FALSE(failed.use());
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), linked.getProgramId());
    linked.unuse();

    tovikShaderProgram full;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(full.addShader(v));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(full.addShader(g));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tovikShaderProgram::addShader -> "), std::string::npos);
    EXPECT_EQ(full.getShaderCount(), 4);
}

// Shader and program objects live as long as their owners: a shader deleted
// after linking stays with its program, a new link lets the old program go,
// and an owner whose context group has gone deletes nothing in another one.
TEST(ShaderPrograms, GlObjectsGoWithTheirOwners)
{
    tovikGlTestView view(tovikTestFormat(), nullptr);
    ASSERT_TRUE(view.start(16, 16));
    std::unique_ptr<tovikShaderProgram> program(new tovikShaderProgram);
    GLuint vertexId = 0;
    {
        tovikShader vertex, fragment;
        vertex.setVerbose(false);
        fragment.setVerbose(false);
        vertexId = vertex.compileFromResource(GL_VERTEX_SHADER, ":/line_vert");
        // A second compile in the same object lets the first shader go.
        const GLuint first = fragment.compileFromResource(GL_FRAGMENT_SHADER, ":/cursor_frag");
        const GLuint fragmentId = fragment.compileFromResource(GL_FRAGMENT_SHADER, ":/line_frag");
        EXPECT_EQ(glIsShader(first), GL_FALSE);
        program->addShader(vertexId);
        program->addShader(fragmentId);
        ASSERT_TRUE(program->link());
    }
    // The stage objects are gone, the program keeps and still uses them.
    const GLuint first = program->getProgramId();
    ASSERT_TRUE(program->use());
    program->unuse();
    ASSERT_TRUE(program->link());
    EXPECT_TRUE(program->isLinked());
    EXPECT_EQ(glIsProgram(first), GL_FALSE);
    const GLuint second = program->getProgramId();
    EXPECT_EQ(glIsProgram(second), GL_TRUE);
    program.reset();
    EXPECT_EQ(glIsProgram(second), GL_FALSE);
    EXPECT_EQ(glIsShader(vertexId), GL_FALSE);

    // A program of a view (and group) that has gone, destroyed while another
    // view is current: that view's program of the same number stays.
    std::unique_ptr<tovikGlTestView> gone(new tovikGlTestView(tovikTestFormat(), nullptr));
    ASSERT_TRUE(gone->start(16, 16));
    std::unique_ptr<tovikShader> stale(new tovikShader);
    stale->setVerbose(false);
    std::unique_ptr<tovikShaderProgram> orphan(new tovikShaderProgram);
    ASSERT_TRUE(orphan->linkShaders(stale->compileFromResource(GL_VERTEX_SHADER, ":/line_vert")));
    gone.reset();
    view.makeCurrent();
    tovikShader live;
    live.setVerbose(false);
    tovikShaderProgram kept;
    ASSERT_TRUE(kept.linkShaders(live.compileFromResource(GL_VERTEX_SHADER, ":/line_vert")));
    const GLuint keptId = kept.getProgramId(), liveShader = live.getShaderId();
    orphan.reset();
    stale.reset();
    EXPECT_EQ(glIsProgram(keptId), GL_TRUE);
    EXPECT_EQ(glIsShader(liveShader), GL_TRUE);
}

namespace {
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
}

// Programs taken from the resources are linked once per context group:
// every later user of the same stages in the group gets the same program,
// without compiling again; another list of stages, or another group, gets
// its own. The group owns them: a user letting its program go deletes
// nothing. A link failure is reported once and refused to every user.
TEST(ShaderPrograms, ResourceProgramsAreLinkedOncePerGroup)
{
    tovikGlTestView first(tovikTestFormat(), nullptr);
    ASSERT_TRUE(first.start(16, 16));
    tovikGlTestView sharing(tovikTestFormat(), &first);
    ASSERT_TRUE(sharing.start(16, 16));
    tovikGlTestView alone(tovikTestFormat(), nullptr);
    ASSERT_TRUE(alone.start(16, 16));
    const tovikShaderProgram::ResourceStage line[]
        = {{GL_VERTEX_SHADER, ":/line_vert"}, {GL_FRAGMENT_SHADER, ":/line_frag"}};
    auto linkLine = [&line](tovikShaderProgram& p) { return p.linkResources({line[0], line[1]}); };

    first.makeCurrent();
    const int before = tovikShaderProgramCache::programCount();
    std::unique_ptr<tovikShaderProgram> a(new tovikShaderProgram);
    tovikShaderProgram b, cursor;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(linkLine(*a));
    ASSERT_TRUE(linkLine(b));
    ASSERT_TRUE(cursor.linkResources({{GL_VERTEX_SHADER, ":/cursor_vert"}, {GL_FRAGMENT_SHADER, ":/cursor_frag"}}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "File: :/line_vert\n"), 1) << out;
    EXPECT_EQ(count(out, "File: :/line_frag\n"), 1) << out;
    EXPECT_EQ(count(out, "File: :/cursor_frag\n"), 1) << out;
    EXPECT_EQ(tovikShaderProgramCache::programCount(), before + 2);
    EXPECT_TRUE(a->isShared());
    EXPECT_EQ(a->getProgramId(), b.getProgramId());
    EXPECT_NE(a->getProgramId(), cursor.getProgramId());

    sharing.makeCurrent();
    tovikShaderProgram inSharing;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(linkLine(inSharing));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(inSharing.getProgramId(), a->getProgramId());
    ASSERT_TRUE(inSharing.use());
    inSharing.unuse();

    alone.makeCurrent();
    const int aloneBefore = tovikShaderProgramCache::programCount();
    tovikShaderProgram inAlone;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(linkLine(inAlone));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "File: :/line_vert\n"), 1) << out;
    EXPECT_EQ(tovikShaderProgramCache::programCount(), aloneBefore + 1);
    EXPECT_EQ(glIsProgram(inAlone.getProgramId()), GL_TRUE);

    // A user letting go, and a user linking a program of its own after a
    // shared one, leave the group's program live.
    first.makeCurrent();
    const GLuint shared = a->getProgramId();
    a.reset();
    tovikShader vertex, fragment;
    vertex.setVerbose(false);
    fragment.setVerbose(false);
    ASSERT_TRUE(b.linkShaders(vertex.compileFromResource(GL_VERTEX_SHADER, ":/line_vert"),
                              fragment.compileFromResource(GL_FRAGMENT_SHADER, ":/line_frag")));
    EXPECT_FALSE(b.isShared());
    EXPECT_NE(b.getProgramId(), shared);
    EXPECT_EQ(glIsProgram(shared), GL_TRUE);

    const std::string plain = dataDir + "plain.vert", noMain = dataDir + "noMain.frag";
    tovikShaderProgram failed, failedAgain;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        failed.linkResources({{GL_VERTEX_SHADER, plain.c_str()}, {GL_FRAGMENT_SHADER, noMain.c_str()}}, false));
    EXPECT_FALSE(
        failedAgain.linkResources({{GL_VERTEX_SHADER, plain.c_str()}, {GL_FRAGMENT_SHADER, noMain.c_str()}}, false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "Failed to link shader program.\n"), 1) << err;
    EXPECT_FALSE(failed.use());
    EXPECT_FALSE(failedAgain.use());
}

// A group that has gone takes its programs with it: a new group links its
// own, and no stale number is handed out.
TEST(ShaderPrograms, GroupThatHasGoneIsForgotten)
{
    std::unique_ptr<tovikGlTestView> gone(new tovikGlTestView(tovikTestFormat(), nullptr));
    ASSERT_TRUE(gone->start(16, 16));
    tovikShaderProgram old;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(old.linkResources({{GL_VERTEX_SHADER, ":/cv_vert"}, {GL_FRAGMENT_SHADER, ":/cv_frag"}}));
    testing::internal::GetCapturedStdout();
    gone.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    tovikGlTestView next(tovikTestFormat(), nullptr);
    ASSERT_TRUE(next.start(16, 16));
    EXPECT_EQ(tovikShaderProgramCache::programCount(), 0);
    tovikShaderProgram fresh;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(fresh.linkResources({{GL_VERTEX_SHADER, ":/cv_vert"}, {GL_FRAGMENT_SHADER, ":/cv_frag"}}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "File: :/cv_frag\n"), 1) << out;
    EXPECT_EQ(glIsProgram(fresh.getProgramId()), GL_TRUE);
    ASSERT_TRUE(fresh.use());
    fresh.unuse();
}
