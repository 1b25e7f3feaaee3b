#ifndef RENDERERFACTORY_H
#define RENDERERFACTORY_H

class tovikAbstractRender;

// Makes the renderers of the views by tovikRendererType.
class RendererFactory {
public:
    RendererFactory() = default;

    // A new renderer of the type, owned by the caller, with its type stored
    // and, for the 2D kinds, its plane set (2 and 6 coronal, 3 and 7
    // sagittal, 4 and 8 axial); every 3D renderer is also appended to
    // tovikControl::allRenderers. Null for 0, for any value outside 1 to 8,
    // and for a kind this build has no renderer class for (the registration
    // kinds 5 to 8, reported on standard error).
    tovikAbstractRender* createRenderer(const int& type);

    // Deletes a renderer made by createRenderer, as its own class (the
    // interface has no virtual destructor), and takes it out of
    // tovikControl::allRenderers. The views on it must be gone: their GL
    // objects went with them. Null does nothing.
    static void destroyRenderer(tovikAbstractRender* renderer);
};

#endif
