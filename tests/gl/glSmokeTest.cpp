// The machine's GL stack: a Qt OpenGL 3.3 core-profile context on Mesa,
// GLEW entry points, a frame-buffer object, pixels read back.
#include <GL/glew.h>

#include <QGLFormat>
#include <QGLWidget>
#include <gtest/gtest.h>

#include <array>

TEST(GlSmoke, CoreProfileContextRendersIntoFrameBuffer)
{
    QGLFormat format;
    format.setVersion(3, 3);
    format.setProfile(QGLFormat::CoreProfile);
    format.setDepth(true);
    format.setAlpha(true);
    QGLWidget widget(format);
    widget.resize(64, 64);
    widget.show();
    widget.makeCurrent();
    ASSERT_TRUE(widget.isValid());
    // The format passed in is only a request, so version and profile are read back from the
    // context that was really made. Version 3.3 counts as 33 and 4.1 as 41.
    const QGLFormat actual = widget.format();
    EXPECT_GE(actual.majorVersion() * 10 + actual.minorVersion(), 33);
    EXPECT_EQ(actual.profile(), QGLFormat::CoreProfile);

    // Must be set before glewInit, which in turn needs the context to be current; it makes GLEW
    // load entry points that a core profile does not list the old way.
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    // GLEW on a core profile may leave GL_INVALID_ENUM behind; clear it.
    while (glGetError() != GL_NO_ERROR) { }
    ASSERT_EQ(glewStatus, static_cast<GLenum>(GLEW_OK));
    ASSERT_NE(glGenFramebuffers, nullptr);

    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    // The null pointer allocates storage without filling it, so the pixels are undefined until the
    // first clear.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    glViewport(0, 0, 32, 32);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear respects the scissor box: green covers only x 8 to 11 and y 4 to 7, and the rest
    // stays red.
    glEnable(GL_SCISSOR_TEST);
    glScissor(8, 4, 4, 4);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    std::array<unsigned char, 32 * 32 * 4> pixels{};
    glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Rows hold 32 * 4 bytes without padding, counted from the bottom. Pixel (9, 5) lies inside
    // the box; (12, 5) is the first column right of it.
    auto at = [&](int x, int y) { return &pixels[(y * 32 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[0], 255);
    EXPECT_EQ(at(0, 0)[1], 0);
    EXPECT_EQ(at(9, 5)[0], 0);
    EXPECT_EQ(at(9, 5)[1], 255);
    EXPECT_EQ(at(12, 5)[0], 255);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &colour);
    glDeleteFramebuffers(1, &fbo);
}
