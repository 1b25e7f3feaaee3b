// Program entry: the application and the main window, the start-up window
// unless the start-up state file says to skip it, the OpenGL check and the
// event loop.
#include "QMainWindowTOVIK.h"
#include "tovikApplication.h"
#include "tovikOpenGLCheck.h"
#include "tovikStartupWindow.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    // GLEW loads its entry points through GLX; keep Qt's GL on GLX as well.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    // Qt takes its own options (-style, -stylesheet, ...) out of the
    // arguments it hands on; Reset starts the next session with all of them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    tovikApplication app(argc, argv);
    QMainWindowTOVIK::openTissueLog("ft.txt");
    QMainWindowTOVIK window;
    window.setRestartArguments(arguments);

    tovikRunStartupWindow(window);

    std::string report;
    // Asked of the context the views will share, made with the window.
    if (!tovikHasOpenGL33(&report, window.sharedContext())) {
        std::cout << "This system has no OpenGL support" << std::endl;
        std::cerr << "OpenGL 3.3 or later is needed: " << report << std::endl;
        return 1;
    }
    std::cout << "This system has OpenGL support" << std::endl;
    window.show();
    return QApplication::exec();
}
