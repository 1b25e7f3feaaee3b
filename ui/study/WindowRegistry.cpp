/*
 * Turns a request for a tab into a signal on one process-wide object.
 */
#include "WindowRegistry.h"

WindowRegistry* WindowRegistry::instance()
{
    static WindowRegistry* const registry = new WindowRegistry;
    return registry;
}

void WindowRegistry::createNewWindow(std::vector<tovikAbstractRender*> renderers)
{
    emit windowRequested(&renderers);
}
