// GL start-up: the application's format and its reports, a view on the
// shared context, GLEW started once per process, GL error names.
#include "tovikContext.h"
#include "tovikGLStartup.h"
#include "tovikGlTestView.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Follows GL start-up from an empty format to running views, comparing the text printed on the way
// as well as the resulting state. Views go through start(), which shows them, paints once and
// leaves their context current for the GL calls that follow. GLEW's started flag belongs to the
// process, so order matters: the sharing test needs it still unset and must run before any other
// test here that starts a view. Later tests build their own view just to have a current context.
int countOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    // Searching on from at + 1 rather than past the whole match counts overlapping hits too: "aa"
    // is found twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}
}

// The three reports are captured as one string, which fixes their order and blank lines along with
// their words. setGLFormat changes the caller's format in place, and the last report and the
// checks below read that same object.
TEST(GLStartup, FormatAndProfileReports)
{
    QGLFormat format;
    testing::internal::CaptureStdout();
    checkCurrentSystemProfile();
    setGLFormat(format);
    checkNewFormatProfile(format);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\n***Checking Current System Profile***\nFormat: NoProfile\n\n"
              "\n***Setting GLFormat***\n\n"
              "\n***Checking New Format Profile***\nFormat Profile: CoreProfile\n"
              "OpenGL Version Profile: 3.3\n\n");
    EXPECT_TRUE(format.depth());
    EXPECT_TRUE(format.alpha());

    EXPECT_STREQ(glProfileName(QGLFormat::CompatibilityProfile), "CompatibilityProfile");
    EXPECT_STREQ(glProfileName(QGLFormat::NoProfile), "NoProfile");
    // 7 matches no enumerator, so this reaches the fallback name.
    EXPECT_STREQ(glProfileName(static_cast<QGLFormat::OpenGLContextProfile>(7)), "Unknow Profile");
}

// Runs first in the process: nothing has started GLEW yet.
TEST(GLStartup, ViewsShareTheContextAndStartGlewOnce)
{
    // With GLEW already started, the count of one expected below could not come out, so the test
    // stops here.
    ASSERT_FALSE(QWidgetOpenGL::isGlewInitialized());
    QGLFormat format;
    setGLFormat(format);
    // Declared before the views, so it is destroyed after them and outlives their use of it.
    tovikContext shared(format, nullptr, nullptr, Qt::WindowFlags());
    shared.hide();

    testing::internal::CaptureStdout();
    tovikGlTestView first(format, &shared);
    ASSERT_TRUE(first.start(64, 48));
    tovikGlTestView second(format, &shared);
    ASSERT_TRUE(second.start(32, 32));
    const std::string out = testing::internal::GetCapturedStdout();

    // One banner for two started views shows that the second skipped GLEW, although each view
    // still ran its own scene initialisation once.
    EXPECT_EQ(countOf(out, "*****************Initializing Glew*****************"), 1) << out;
    EXPECT_NE(out.find("Experimental Glew is enabled\nInitialize Glew is ok\n"), std::string::npos) << out;
    EXPECT_TRUE(QWidgetOpenGL::isGlewInitialized());
    EXPECT_EQ(first.initializeCount, 1);
    EXPECT_EQ(second.initializeCount, 1);
    // Only lower bounds: the window system may ask for further resizes and repaints, while
    // initialisation happens once per view.
    EXPECT_GE(first.resizeCount, 1);
    EXPECT_GE(first.paintCount, 1);

    for (const tovikGlTestView* view : {&first, &second}) {
        const QGLFormat actual = view->format();
        // Version as one number: 3.3 gives 33 and 4.6 gives 46. A driver may hand out a newer
        // context than the one asked for.
        EXPECT_GE(actual.majorVersion() * 10 + actual.minorVersion(), 33);
        EXPECT_EQ(actual.profile(), QGLFormat::CoreProfile);
        EXPECT_TRUE(QGLContext::areSharing(view->context(), shared.context()));
    }

    // A texture made in one view is valid in the other.
    first.makeCurrent();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures only reserves a name; the texture object exists, and glIsTexture returns true,
    // after the first bind.
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    second.makeCurrent();
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    glDeleteTextures(1, &texture);
}

TEST(GLStartup, PaintGoesThroughTheScene)
{
    const QGLFormat format = tovikTestFormat();
    tovikGlTestView view(format, nullptr);
    // The hook is set before start(), because start() already paints through it.
    view.onPaint = [] {
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    ASSERT_TRUE(view.start(40, 30));
    const QImage frame = view.grabFrameBuffer();
    ASSERT_EQ(frame.width(), 40);
    // pixel() returns alpha in the top byte; the mask drops it and leaves red, green, blue. (20,
    // 15) is the middle of the 40x30 view.
    EXPECT_EQ(frame.pixel(20, 15) & 0xffffffu, 0x00ff00u);
}

TEST(GLStartup, FormatWithoutCoreProfileLeavesExperimentalSwitch)
{
    tovikGlTestView view(tovikTestFormat(), nullptr);
    ASSERT_TRUE(view.start(16, 16));
    // Set by hand so that a change would show: without a core profile the call reports the switch
    // as disabled but leaves the variable as it was.
    glewExperimental = GL_TRUE;
    testing::internal::CaptureStdout();
    initGlew(QGLFormat());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Experimental Glew is disabled\nInitialize Glew is ok\n"), std::string::npos) << out;
    EXPECT_EQ(glewExperimental, GL_TRUE);
}

TEST(GLStartup, GlErrorsAreNamedAndDrained)
{
    tovikGlTestView view(tovikTestFormat(), nullptr);
    ASSERT_TRUE(view.start(16, 16));
    // GL holds an error until it is read, so leftovers from start-up would spoil the zero expected
    // below.
    while (glGetError() != GL_NO_ERROR) { }
    testing::internal::CaptureStdout();
    EXPECT_EQ(checkGLError("view.cpp", 7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    glEnable(0x7fff); // GL_INVALID_ENUM
    glBindTexture(GL_TEXTURE_2D, 0xfff0); // not a name made by glGenTextures: INVALID_OPERATION in core
    testing::internal::CaptureStdout();
    const int reported = checkGLError("view.cpp", 42);
    const std::string out = testing::internal::GetCapturedStdout();
    // Two errors were raised, but an implementation with a single error flag keeps just the first
    // until it is read, so a count of one is accepted.
    EXPECT_GE(reported, 1);
    // rfind with position 0 can match only at the start, which makes this a "begins with" test; a
    // second error may follow.
    EXPECT_EQ(out.rfind("GL_INVALID_ENUM - view.cpp:42\n", 0), 0u) << out;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const std::pair<GLenum, const char*> names[] = {
        {GL_INVALID_ENUM, "INVALID_ENUM"},
        {GL_INVALID_VALUE, "INVALID_VALUE"},
        {GL_INVALID_OPERATION, "INVALID_OPERATION"},
        {GL_OUT_OF_MEMORY, "OUT_OF_MEMORY"},
        {GL_INVALID_FRAMEBUFFER_OPERATION, "INVALID_FRAMEBUFFER_OPERATION"},
        {GL_STACK_OVERFLOW, ""},
    };
    for (const auto& name : names)
        EXPECT_STREQ(glErrorName(name.first), name.second);
}

TEST(GLStartupDeathTest, GlewFailureEndsTheProcess)
{
    // In this style the child runs the test binary afresh instead of forking, so it does not
    // inherit GL state from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No context is current in the child: glewInit cannot read a GL version.
    EXPECT_EXIT(initGlew(QGLFormat()), testing::ExitedWithCode(1), "");
}
