/*
 * Counts timer intervals up to m_limitTime and then closes the window, unless the Start button
 * closes it first. Both paths disconnect and delete the timer and set m_timer to null, and each
 * tests that pointer before using the timer.
 */
#include "QSplashScreenCopyright.h"
#include "ui_QSplashScreenCopyright.h"

#include <QTimer>

QSplashScreenCopyright::QSplashScreenCopyright(QWidget* parent, int tickMs)
    : QWidget(parent), ui(new Ui::QSplashScreenCopyright), m_timer(nullptr), m_counterTime(0), m_limitTime(5000)
{
    ui->setupUi(this);
    m_timer = new QTimer(this);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(counterTimeClose()));
    m_timer->start(tickMs);
}

QSplashScreenCopyright::~QSplashScreenCopyright()
{
    delete ui;
}

void QSplashScreenCopyright::counterTimeClose()
{
    if (!m_timer)
        return;
    // With the default tick the sum runs 1000, 2000, up to 5000, so the fifth timeout closes the
    // window.
    m_counterTime += m_timer->interval();
    if (m_counterTime == m_limitTime) {
        m_timer->stop();
        disconnect(m_timer, SIGNAL(timeout()), this, SLOT(counterTimeClose()));
        delete m_timer;
        m_timer = nullptr;
        close();
    }
}

// No connect() names this slot: setupUi() links it by its on_<object>_<signal> name, so renaming
// it or the button breaks the link.
void QSplashScreenCopyright::on_m_start_app_clicked()
{
    close();
    if (m_timer) {
        disconnect(m_timer, SIGNAL(timeout()), this, SLOT(counterTimeClose()));
        delete m_timer;
        m_timer = nullptr;
    }
    close();
}
