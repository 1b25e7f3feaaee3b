#ifndef WINDOWREGISTRY_H
#define WINDOWREGISTRY_H

#include <QObject>

#include <vector>

class QMainWindowTOVIK;
class tovikAbstractRender;

// Where the study model asks for the tab of a new entry: createNewWindow
// announces the entry's renderer list (windowRequested), and the main window
// that owns the studies (the one made last, which set itself here and
// connected its tab building, addStudyTab) builds the tab. The model so
// holds no window. Single instance, created on first use and never
// destroyed. GUI thread only.
class WindowRegistry : public QObject {
    Q_OBJECT

public:
    static WindowRegistry* instance();

    void setMainWindow(QMainWindowTOVIK* window) { mainWindow = window; }
    QMainWindowTOVIK* getMainWindow() const { return mainWindow; }

    // Announces a new entry's renderer list (3D, sagittal, coronal, axial
    // for a study; the main window only refreshes its tools on a
    // registration's): windowRequested with a copy of the list, its
    // receivers called at once. What a receiver throws (the tab could not be
    // built) passes through to the model, which takes the entry back.
    // Without a receiver (tools and tests that use the study model alone)
    // nothing is built.
    void createNewWindow(std::vector<tovikAbstractRender*> renderers);

signals:
    // The list lives while the receivers run.
    void windowRequested(std::vector<tovikAbstractRender*>* renderers);

private:
    WindowRegistry() = default;

    QMainWindowTOVIK* mainWindow = nullptr;
};

#endif
