#ifndef TOVIKAPPLICATION_H
#define TOVIKAPPLICATION_H

// The program's application object. An allocation that fails in an event
// handler and is not caught below it (std::bad_alloc leaving a slot, a
// paint or a timer) would end the program; here it ends the event instead,
// and is reported with reportOutOfMemory (tovikOutOfMemory.h), which the
// main window shows in an "Alert". GUI thread only.

#include <QApplication>

class tovikApplication : public QApplication {
    Q_OBJECT

public:
    tovikApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

#endif
