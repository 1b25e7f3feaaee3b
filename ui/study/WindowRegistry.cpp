#include "WindowRegistry.h"

WindowRegistry* WindowRegistry::instance()
{
    static WindowRegistry* const registry = new WindowRegistry;
    return registry;
}

void WindowRegistry::createNewWindow(std::vector<tovikAbstractRender*> renderers)
{
    if (mainWindow == nullptr)
        return;
    (void)renderers; // the main window's addStudyTab takes the list
}
