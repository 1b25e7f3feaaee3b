// Off-screen targets: complete, bound and released, depth modes, resize by
// destroy and create, nothing left behind.
#include "tovikFrameBufferObject.h"
#include "tovikGlTestContext.h"

#include <memory>

// Checks off-screen targets on a live GL context, asking GL itself about sizes, formats,
// attachments and deleted names. The two definitions here give storage to the fixture's static
// members, so one program may hold them in a single source file only. FrameBufferObject is another
// name for that fixture: its suite set-up shows the view, SetUp makes the context current and
// drains old errors, and TearDown fails a test that leaves a GL error behind. All tests here
// therefore share one context, and state such as the viewport or clear colour carries over from
// one to the next.
std::unique_ptr<tovikGlTestView> tovikGlTest::s_view;
// Stays false when the view never gets on screen; SetUp then stops each test before any GL call is
// made.
bool tovikGlTest::s_started = false;

namespace {
// Leaves the active unit's 2D binding at 0 and does not restore the earlier one, so a caller that
// needs a bound texture must bind it again. The result stays 0 if GL refuses the query.
GLint levelParameter(GLuint texture, GLenum name)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// Starts from -1, which is no framebuffer name, so a refused query cannot pass for the default
// framebuffer 0.
GLint boundFramebuffer()
{
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return bound;
}
}

using FrameBufferObject = tovikGlTest;

TEST_F(FrameBufferObject, Rgba16TargetWithDepthTextureRendersAndReads)
{
    tovikFrameBufferObject fbo;
    // Before a create call there is nothing to bind, and both calls must say so by returning
    // false.
    EXPECT_FALSE(fbo.bind());
    EXPECT_FALSE(fbo.release());

    testing::internal::CaptureStdout();
    fbo.createRGBA16(400, 400, GL_TEXTURE_2D, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Creation has to bind the new framebuffer to attach to it, and must put the default one back
    // afterwards.
    EXPECT_EQ(boundFramebuffer(), 0);

    EXPECT_EQ(levelParameter(fbo.getColorTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16);
    EXPECT_EQ(levelParameter(fbo.getColorTexture(), GL_TEXTURE_WIDTH), 400);
    EXPECT_EQ(levelParameter(fbo.getColorTexture(), GL_TEXTURE_HEIGHT), 400);
    EXPECT_EQ(levelParameter(fbo.getDepthTexture(), GL_TEXTURE_WIDTH), 400);
    // Only asks for more than 0 bits, because the depth precision is left to the driver.
    EXPECT_GT(levelParameter(fbo.getDepthTexture(), GL_TEXTURE_DEPTH_SIZE), 0);

    // An assert, since the clear and the reads below would otherwise land in the window's
    // framebuffer.
    ASSERT_TRUE(fbo.bind());
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(fbo.getFramebufferId()));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 400, 400);
    glClearColor(0.25f, 0.5f, 1.0f, 1.0f);
    glClearDepth(0.75);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    unsigned short rgba[4] = {0, 0, 0, 0};
    glReadPixels(399, 0, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT, rgba);
    // 0.25 x 65535 = 16383.75 and 0.5 x 65535 = 32767.5, so a tolerance of 2 covers either
    // rounding; 1.0 maps to 65535 exactly. An 8-bit target would miss the first value by more than
    // that.
    EXPECT_NEAR(rgba[0], 16384, 2);
    EXPECT_NEAR(rgba[1], 32768, 2);
    EXPECT_EQ(rgba[2], 65535);
    float depth = 0.0f;
    glReadPixels(10, 390, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.75f, 1e-4);
    EXPECT_TRUE(fbo.release());
    EXPECT_EQ(boundFramebuffer(), 0);
    fbo.destroy();
}

// The last argument picks the depth attachment: 2 gives a depth renderbuffer, 1 one that also
// carries stencil, while 0 in the other tests gives a texture. In both renderbuffer modes
// getDepthTexture() returns the renderbuffer's name.
TEST_F(FrameBufferObject, RenderbufferDepthModes)
{
    tovikFrameBufferObject depthOnly;
    depthOnly.createRGBA16(64, 32, GL_TEXTURE_2D, 2);
    EXPECT_EQ(glIsRenderbuffer(depthOnly.getDepthTexture()), GL_TRUE);
    EXPECT_EQ(glIsTexture(depthOnly.getDepthTexture()), GL_FALSE);
    ASSERT_TRUE(depthOnly.bind());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint type = 0;
    // The query looks at the framebuffer bound at the time, so it has to come between bind() and
    // release().
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    EXPECT_EQ(type, GL_RENDERBUFFER);
    depthOnly.release();

    tovikFrameBufferObject packed;
    packed.createRGBA16(64, 32, GL_TEXTURE_2D, 1);
    ASSERT_TRUE(packed.bind());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint stencilBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencilBits);
    EXPECT_GT(stencilBits, 0);
    packed.release();

    // Names are copied first because destroy() resets what the getters return, and GL answers
    // false for name 0 whether or not anything was deleted.
    const GLuint names[] = {depthOnly.getFramebufferId(), depthOnly.getDepthTexture(), packed.getFramebufferId(),
                            packed.getDepthTexture()};
    depthOnly.destroy();
    packed.destroy();
    EXPECT_EQ(glIsFramebuffer(names[0]), GL_FALSE);
    EXPECT_EQ(glIsRenderbuffer(names[1]), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(names[2]), GL_FALSE);
    EXPECT_EQ(glIsRenderbuffer(names[3]), GL_FALSE);
}

// A view resize: every target is destroyed and made again at the new size.
TEST_F(FrameBufferObject, ResizeLeavesNothingOfTheOldSize)
{
    tovikFrameBufferObject* fbo = new tovikFrameBufferObject;
    fbo->createRGBA16(400, 400, GL_TEXTURE_2D, 0);
    const GLuint oldFramebuffer = fbo->getFramebufferId();
    const GLuint oldColour = fbo->getColorTexture();
    const GLuint oldDepth = fbo->getDepthTexture();
    fbo->destroy();
    // After destroy() the record is back to its state before creation: name 0, and bind() refuses.
    EXPECT_EQ(fbo->getFramebufferId(), 0u);
    EXPECT_FALSE(fbo->bind());
    delete fbo;
    EXPECT_EQ(glIsFramebuffer(oldFramebuffer), GL_FALSE);
    EXPECT_EQ(glIsTexture(oldColour), GL_FALSE);
    EXPECT_EQ(glIsTexture(oldDepth), GL_FALSE);

    fbo = new tovikFrameBufferObject;
    // Width and height differ and neither is a power of two, so swapped or rounded sizes would
    // show.
    fbo->createRGBA16(123, 77, GL_TEXTURE_2D, 0);
    EXPECT_EQ(levelParameter(fbo->getColorTexture(), GL_TEXTURE_WIDTH), 123);
    EXPECT_EQ(levelParameter(fbo->getDepthTexture(), GL_TEXTURE_HEIGHT), 77);
    fbo->destroy();
    delete fbo;
}

// A record owns its objects: a second create and the destructor release
// them without a destroy() call.
TEST_F(FrameBufferObject, CreateAgainAndDestructorRelease)
{
    std::unique_ptr<tovikFrameBufferObject> fbo(new tovikFrameBufferObject);
    // This first target keeps its depth in a renderbuffer and the next one in a texture, so the
    // second create must release the old depth object by its old kind, not by the new one.
    fbo->create(16, 16, tovikFrameBufferObject::DepthRenderbuffer, GL_RGBA8, GL_TEXTURE_2D, 0, false);
    const GLuint framebuffer = fbo->getFramebufferId(), colour = fbo->getColorTexture(), depth = fbo->getDepthTexture();
    fbo->createRGBA16(8, 8, GL_TEXTURE_2D, 0);
    // Joined by "or", the expression is false only when all three old objects are gone; the "and"
    // below needs all three new ones to exist.
    EXPECT_EQ(glIsFramebuffer(framebuffer) || glIsTexture(colour) || glIsRenderbuffer(depth), GL_FALSE);
    const GLuint framebuffer2 = fbo->getFramebufferId(), colour2 = fbo->getColorTexture(),
                 depth2 = fbo->getDepthTexture();
    EXPECT_EQ(glIsFramebuffer(framebuffer2) && glIsTexture(colour2) && glIsTexture(depth2), GL_TRUE);
    fbo.reset();
    EXPECT_EQ(glIsFramebuffer(framebuffer2) || glIsTexture(colour2) || glIsTexture(depth2), GL_FALSE);
}

// A width of 0 gives attachments without area, which GL never counts as complete. Creation reports
// this on stdout but still leaves a framebuffer to bind and destroy.
TEST_F(FrameBufferObject, EmptySizeIsReportedIncomplete)
{
    tovikFrameBufferObject fbo;
    testing::internal::CaptureStdout();
    fbo.createRGBA16(0, 16, GL_TEXTURE_2D, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "framebuffer is not ok (2)\n");
    // bind() returns true even for an incomplete target, so its result tells that a framebuffer
    // exists, not that it can be drawn to.
    EXPECT_TRUE(fbo.bind());
    EXPECT_NE(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    fbo.release();
    fbo.destroy();
}

// With the last argument true the colour texture gets its whole mipmap chain. Each level halves
// both sides, but no side goes below 1: 8x2, 4x1, 2x1, 1x1, which makes level 3 the last.
TEST_F(FrameBufferObject, MipmapsGoDownToOnePixel)
{
    tovikFrameBufferObject fbo;
    fbo.create(8, 2, 0, GL_RGBA8, GL_TEXTURE_2D, 0, true);
    glBindTexture(GL_TEXTURE_2D, fbo.getColorTexture());
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    // Level 4 lies past the end of the chain; GL reports width 0 for a level that was never
    // defined.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    fbo.destroy();
}
