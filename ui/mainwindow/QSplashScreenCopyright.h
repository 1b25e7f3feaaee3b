#ifndef QSPLASHSCREENCOPYRIGHT_H
#define QSPLASHSCREENCOPYRIGHT_H

// The start-up window: the logo and the research-use notice, a Start button
// and a countdown that closes the window by itself. The countdown adds the
// timer's interval (1000 ms, or the tick given) at every tick and closes the
// window when the sum equals m_limitTime exactly; the Start button closes it
// at once and stops the countdown for good.

#include <QWidget>

class QTimer;

namespace Ui {
class QSplashScreenCopyright;
}

class QSplashScreenCopyright : public QWidget {
    Q_OBJECT

public:
    // tickMs is the countdown's clock: the timer's interval, counted at
    // every tick (tests run it faster).
    explicit QSplashScreenCopyright(QWidget* parent = nullptr, int tickMs = 1000);
    ~QSplashScreenCopyright() override;

    Ui::QSplashScreenCopyright* ui;
    QTimer* m_timer;
    int m_counterTime; // ms counted so far
    int m_limitTime; // ms after which the window closes itself

private slots:
    void on_m_start_app_clicked();
    void counterTimeClose();
};

#endif
