#ifndef TOVIKEVENTWATCH_H
#define TOVIKEVENTWATCH_H

// Runs a check before every event the application delivers, once installed
// as the application's event filter: what the check reads (a view's frame
// count) is seen between two events, the frames one event drew apart from
// the next one's.

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

class tovikEventWatch : public QObject {
public:
    explicit tovikEventWatch(std::function<void()> check) : m_check(std::move(check)) { }
    void check() { m_check(); }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        m_check();
        return false;
    }

private:
    std::function<void()> m_check;
};

#endif
