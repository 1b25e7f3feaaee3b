#ifndef WINDOWREGISTRY_H
#define WINDOWREGISTRY_H

#include <vector>

class QMainWindowTOVIK;
class tovikAbstractRender;

// The study model's one way to the main window: it holds the main window
// (set by the main window's constructor) and asks it for the tab of a new
// entry. Single instance, created on first use and never destroyed.
class WindowRegistry {
public:
    static WindowRegistry* instance();

    void setMainWindow(QMainWindowTOVIK* window) { mainWindow = window; }
    QMainWindowTOVIK* getMainWindow() const { return mainWindow; }

    // Hands the entry's renderer list to the main window, which builds a
    // study tab on a study's list (3D, sagittal, coronal, axial) and only
    // refreshes its tools on a registration's. Without a main window (tools
    // and tests that use the study model alone) nothing is built.
    void createNewWindow(std::vector<tovikAbstractRender*> renderers);

private:
    WindowRegistry() = default;

    QMainWindowTOVIK* mainWindow = nullptr;
};

#endif
