#include "tovikApplication.h"

#include "tovikOutOfMemory.h"

#include <new>

tovikApplication::tovikApplication(int& argc, char** argv) : QApplication(argc, argv) { }

bool tovikApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc& failure) {
        // What the event was doing is left undone; the session goes on.
        reportOutOfMemory(tovikOutOfMemoryText("carrying out the last action", failure));
        return false;
    }
}
