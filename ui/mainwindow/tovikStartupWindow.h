#ifndef TOVIKSTARTUPWINDOW_H
#define TOVIKSTARTUPWINDOW_H

// The start-up phase of the program entry: reads the start-up state file
// through the (hidden) main window and, when its first value is 0, shows the
// start-up window centred on the primary screen, runs the event loop until
// that window closes (its Start button, or the countdown of limitMs), and
// writes the file again with 1. Returns whether the window was shown. tickMs
// is the countdown's clock (QSplashScreenCopyright).

class QMainWindowTOVIK;

bool tovikRunStartupWindow(QMainWindowTOVIK& window, int limitMs = 6000, int tickMs = 1000);

#endif
