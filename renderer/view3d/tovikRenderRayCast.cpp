#include "tovikRenderRayCast.h"

#include "tovikControl.h"
#include "tovikPrimitive.h"

#include <cmath>

void tovikRenderRayCast::drawCursorArms(const std::array<std::unique_ptr<tovikPrimitive>, 6>& arms,
                                        const vmath::Vector3f& cursor, const vmath::Matrix4f& projection,
                                        const vmath::Matrix4f& modelView, GLuint frontDepth, GLuint backDepth)
{
    const float d = 0.05f;
    const vmath::Vector3f offsets[6] = {{0, 0, -d}, {0, 0, d}, {0, -d, 0}, {0, d, 0}, {-d, 0, 0}, {d, 0, 0}};
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    for (std::size_t i = 0; i < arms.size(); ++i) {
        tovikPrimitive* arm = arms[i].get();
        if (arm == nullptr)
            continue;
        arm->useProgram();
        arm->setPosition(cursor + offsets[i]);
        arm->setMatrices(projection, modelView);
        arm->setDepthTexture(frontDepth);
        arm->setDepthTextureBack(backDepth);
        arm->draw(tovikPrimitive::Solid);
        arm->unuseProgram();
    }
    glDisable(GL_BLEND);
}

vmath::Vector2<float> tovikRenderRayCast::eyeUnitsPerPixel(const std::array<int, 4>& viewport,
                                                           const vmath::Matrix4f& projection)
{
    // NDC spans 2 over the viewport's side.
    auto perPixel = [](int side, float scale) {
        const float extent = static_cast<float>(side) * scale;
        return extent != 0.0f && std::isfinite(extent) ? 2.0f / extent : 0.01f;
    };
    return vmath::Vector2<float>(perPixel(viewport[2], projection.data[0]), perPixel(viewport[3], projection.data[5]));
}

bool tovikRenderRayCast::updateCursorFromMouse(int x, int y)
{
    if (!tovikControl::pickFromDepthPending || !(tovikControl::cursorOnSurface || tovikControl::temporalPointPicking))
        return false;
    const std::optional<vmath::Vector3f> p = pickSurfacePoint(x, y);
    if (!p)
        return false;
    tovikControl::cursorPosition[0] = p->x;
    tovikControl::cursorPosition[1] = p->y;
    tovikControl::cursorPosition[2] = p->z;
    return true;
}
