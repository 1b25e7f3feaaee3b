/*
 * Maps a renderer type id to a concrete class twice, once to construct and once to delete, so the
 * two switches must pair the same ids with the same classes. The id stored at creation later
 * selects the class to delete. The 3D kinds also go into the shared list
 * tovikControl::allRenderers, which the two methods keep in step. The 2D kinds of a family share
 * one class and differ in their plane number.
 */
#include "RendererFactory.h"

#include "tovikControl.h"
#include "tovikRender2D.h"
#include "tovikRender3D.h"
#include "tovikRenderRegistration2D.h"
#include "tovikRenderRegistration3D.h"
#include "tovikRendererType.h"

#include <algorithm>

namespace {

tovikAbstractRender* makeRender2D(int plane)
{
    auto* renderer = new tovikRender2D;
    renderer->setPlane(plane);
    return renderer;
}

tovikAbstractRender* makeRenderRegistration2D(int plane)
{
    auto* renderer = new tovikRenderRegistration2D;
    renderer->setPlane(plane);
    return renderer;
}

} // namespace

tovikAbstractRender* RendererFactory::createRenderer(const int& type)
{
    tovikAbstractRender* renderer = nullptr;
    switch (type) {
    case TOVIK_RENDERER_3D_GL_330_CORE_FLINDO:
        renderer = new tovikRender3D;
        break;
    case TOVIK_RENDERER_2D_CORONAL_GL_330_CORE:
        renderer = makeRender2D(2);
        break;
    case TOVIK_RENDERER_2D_SAGITTAL_GL_330_CORE:
        renderer = makeRender2D(1);
        break;
    case TOVIK_RENDERER_2D_AXIAL_GL_330_CORE:
        renderer = makeRender2D(0);
        break;
    case TOVIK_RENDERER_REGISTRATION_2D_CORONAL_GL_330_CORE:
        renderer = makeRenderRegistration2D(2);
        break;
    case TOVIK_RENDERER_REGISTRATION_2D_SAGITTAL_GL_330_CORE:
        renderer = makeRenderRegistration2D(1);
        break;
    case TOVIK_RENDERER_REGISTRATION_2D_AXIAL_GL_330_CORE:
        renderer = makeRenderRegistration2D(0);
        break;
    case TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE:
        renderer = new tovikRenderRegistration3D;
        break;
    default:
        // An unknown id leaves here before setType and the list, so it changes no shared state.
        return nullptr;
    }
    // destroyRenderer chooses the class from this id, so it must be stored before the renderer is
    // handed out and must not change afterwards.
    renderer->setType(type);
    if (type == TOVIK_RENDERER_3D_GL_330_CORE_FLINDO || type == TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE)
        tovikControl::allRenderers.push_back(renderer);
    return renderer;
}

void RendererFactory::destroyRenderer(tovikAbstractRender* renderer)
{
    if (renderer == nullptr)
        return;
    // The pointer leaves the list before the delete, so the list does not keep a freed renderer.
    // For a 2D renderer, which was not listed, remove finds nothing and erase gets an empty range.
    auto& listed = tovikControl::allRenderers;
    listed.erase(std::remove(listed.begin(), listed.end(), renderer), listed.end());
    switch (renderer->getType()) {
    case TOVIK_RENDERER_3D_GL_330_CORE_FLINDO:
        delete static_cast<tovikRender3D*>(renderer);
        break;
    case TOVIK_RENDERER_2D_CORONAL_GL_330_CORE:
    case TOVIK_RENDERER_2D_SAGITTAL_GL_330_CORE:
    case TOVIK_RENDERER_2D_AXIAL_GL_330_CORE:
        delete static_cast<tovikRender2D*>(renderer);
        break;
    case TOVIK_RENDERER_REGISTRATION_2D_CORONAL_GL_330_CORE:
    case TOVIK_RENDERER_REGISTRATION_2D_SAGITTAL_GL_330_CORE:
    case TOVIK_RENDERER_REGISTRATION_2D_AXIAL_GL_330_CORE:
        delete static_cast<tovikRenderRegistration2D*>(renderer);
        break;
    case TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE:
        delete static_cast<tovikRenderRegistration3D*>(renderer);
        break;
    default:
        // Not one of ours: never made here, so never freed here.
        break;
    }
}
