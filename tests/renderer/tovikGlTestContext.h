#ifndef TOVIKGLTESTCONTEXT_H
#define TOVIKGLTESTCONTEXT_H

// One shown view per test suite, its context current for every test.

#include "tovikGlTestView.h"

#include <gtest/gtest.h>

#include <memory>

class tovikGlTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_view.reset(new tovikGlTestView(tovikTestFormat(), nullptr));
        s_started = s_view->start(64, 64);
    }
    // The view goes while the application still runs.
    static void TearDownTestSuite() { s_view.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_started);
        s_view->makeCurrent();
        while (glGetError() != GL_NO_ERROR) { }
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    static std::unique_ptr<tovikGlTestView> s_view;
    static bool s_started;
};

#endif
