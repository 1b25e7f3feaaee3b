#ifndef TOVIKWINDOWWORKPLACE_H
#define TOVIKWINDOWWORKPLACE_H

// The working folder of a main window under test: made current, with a
// start-up state that skips the start-up window and the loading hint, and
// the study model emptied of an earlier test's studies.
#include "ModelAcquisitionSet.h"

#include <QDir>
#include <QFile>
#include <QString>

inline void enterWindowWorkplace(const QString& folder)
{
    QDir::setCurrent(folder);
    QFile state(QDir(folder).filePath("state_splash.txt"));
    state.open(QIODevice::WriteOnly);
    state.write("1\n1");
    state.close();
    ModelAcquisitionSet::instance()->entries.clear();
}

#endif
