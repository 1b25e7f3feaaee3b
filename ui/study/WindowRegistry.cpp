#include "WindowRegistry.h"

#include "QMainWindowTOVIK.h"

WindowRegistry* WindowRegistry::instance()
{
    static WindowRegistry* const registry = new WindowRegistry;
    return registry;
}

void WindowRegistry::createNewWindow(std::vector<tovikAbstractRender*> renderers)
{
    if (mainWindow == nullptr)
        return;
    mainWindow->addStudyTab(&renderers);
}
