#ifndef TOVIKRENDERERTYPE_H
#define TOVIKRENDERERTYPE_H

// Renderer type ids. RendererFactory stores the id in each renderer it makes
// (tovikAbstractRender::setType) and every view widget checks it before it
// accepts a renderer. The 2D kinds carry a plane: 0 axial, 1 sagittal,
// 2 coronal.
enum tovikRendererType : int {
    TOVIK_RENDERER_NONE = 0,
    TOVIK_RENDERER_3D_GL_330_CORE_FLINDO = 1,
    TOVIK_RENDERER_2D_CORONAL_GL_330_CORE = 2,
    TOVIK_RENDERER_2D_SAGITTAL_GL_330_CORE = 3,
    TOVIK_RENDERER_2D_AXIAL_GL_330_CORE = 4,
    TOVIK_RENDERER_REGISTRATION_3D_GL_330_CORE = 5,
    TOVIK_RENDERER_REGISTRATION_2D_CORONAL_GL_330_CORE = 6,
    TOVIK_RENDERER_REGISTRATION_2D_SAGITTAL_GL_330_CORE = 7,
    TOVIK_RENDERER_REGISTRATION_2D_AXIAL_GL_330_CORE = 8
};

#endif
