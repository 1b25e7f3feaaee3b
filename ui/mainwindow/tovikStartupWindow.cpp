#include "tovikStartupWindow.h"

#include "QMainWindowTOVIK.h"
#include "QSplashScreenCopyright.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

bool tovikRunStartupWindow(QMainWindowTOVIK& window, int limitMs, int tickMs)
{
    if (window.readSplashState() != 0)
        return false;
    {
        QSplashScreenCopyright splash(nullptr, tickMs);
        splash.m_limitTime = limitMs;
        splash.setWindowFlags(Qt::CustomizeWindowHint);
        splash.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, splash.size(),
                                               QGuiApplication::primaryScreen()->availableGeometry()));
        splash.show();
        // The start-up window is the only one shown, so the loop ends as it closes.
        QApplication::exec();
    }
    window.writeSplashState(1);
    return true;
}
