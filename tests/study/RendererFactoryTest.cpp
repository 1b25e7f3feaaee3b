// The renderer factory: kinds, planes and the program-wide 3D list.
#include "RendererFactory.h"
#include "tovikControl.h"
#include "tovikRender2D.h"
#include "tovikRenderRegistration2D.h"
#include "tovikRenderRegistration3D.h"
#include "tovikRendererType.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(RendererFactory, MakesNothingForUnknownKinds)
{
    RendererFactory factory;
    // EXPECT lets the loop run on after a mismatch, so one run reports each bad kind, with its
    // value appended to the message.
    for (int type : {0, 9, -1, 1000})
        EXPECT_EQ(factory.createRenderer(type), nullptr) << type;
}

TEST(RendererFactory, SliceRenderersCarryTheirTypeAndPlane)
{
    RendererFactory factory;
    // The list is shared by the whole process, and the 3D test below adds to it, so the check at
    // the end compares against this starting size instead of zero.
    const std::size_t listed = tovikControl::allRenderers.size();
    struct Case {
        int type;
        int plane;
    };
    const Case cases[] = {{TOVIK_RENDERER_2D_CORONAL_GL_330_CORE, 2},
                          {TOVIK_RENDERER_2D_SAGITTAL_GL_330_CORE, 1},
                          {TOVIK_RENDERER_2D_AXIAL_GL_330_CORE, 0}};
    for (const auto& c : cases) {
        tovikAbstractRender* renderer = factory.createRenderer(c.type);
        // ASSERT leaves the test on null, before the calls below dereference the pointer.
        ASSERT_NE(renderer, nullptr) << c.type;
        EXPECT_EQ(renderer->getType(), c.type);
        // The cast proves which class the factory built; a matching type number alone would not.
        auto* slice = dynamic_cast<tovikRender2D*>(renderer);
        ASSERT_NE(slice, nullptr);
        EXPECT_EQ(slice->getPlane(), c.plane);
    }
    // The plane numbers match the plain slices (coronal 2, sagittal 1, axial 0), but the cast
    // below expects a different class.
    const Case registrationCases[] = {{TOVIK_RENDERER_REGISTRATION_2D_CORONAL_GL_330_CORE, 2},
                                      {TOVIK_RENDERER_REGISTRATION_2D_SAGITTAL_GL_330_CORE, 1},
                                      {TOVIK_RENDERER_REGISTRATION_2D_AXIAL_GL_330_CORE, 0}};
    for (const auto& c : registrationCases) {
        tovikAbstractRender* renderer = factory.createRenderer(c.type);
        ASSERT_NE(renderer, nullptr) << c.type;
        EXPECT_EQ(renderer->getType(), c.type);
        auto* slice = dynamic_cast<tovikRenderRegistration2D*>(renderer);
        ASSERT_NE(slice, nullptr);
        EXPECT_EQ(slice->getPlane(), c.plane);
    }
    // Only 3D renderers are listed.
    EXPECT_EQ(tovikControl::allRenderers.size(), listed);
}

TEST(RendererFactory, The3DRenderersAreListedProgramWide)
{
    RendererFactory factory;
    for (int type : {TOVIK_RENDERER_3D_GL_330_CORE_FLINDO, TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE}) {
        // Read again on each pass because each creation adds one entry: starting from 0, the first
        // pass expects 1 and the second 2.
        const std::size_t listed = tovikControl::allRenderers.size();
        tovikAbstractRender* renderer = factory.createRenderer(type);
        ASSERT_NE(renderer, nullptr) << type;
        EXPECT_EQ(renderer->getType(), type);
        // Must hold before back() is called, which is undefined on an empty vector.
        ASSERT_EQ(tovikControl::allRenderers.size(), listed + 1);
        EXPECT_EQ(tovikControl::allRenderers.back(), renderer);
    }
    // Relies on the loop's order: the registration kind is created last, so its renderer is at the
    // back. Reordering the kinds would break this check.
    EXPECT_NE(dynamic_cast<tovikRenderRegistration3D*>(tovikControl::allRenderers.back()), nullptr);
}
