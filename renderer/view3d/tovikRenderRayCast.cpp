#include "tovikRenderRayCast.h"

#include "tovikControl.h"
#include "tovikPrimitive.h"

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
