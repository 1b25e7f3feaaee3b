#ifndef TOVIKSTUDYIMPORT_H
#define TOVIKSTUDYIMPORT_H

// A study's volume read on a thread of its own, so that the window goes on
// drawing and answering while a folder or a large file is read. The read
// touches no state of the window or the study model; what it makes or
// throws is handed back on the thread that started it (the GUI thread),
// where finished is emitted and takeVolume gives it out.
//
// Where no thread can be started the read runs at once on the caller's
// thread, and finished still comes from the event loop.

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <thread>

class tovikAcquisition;

class tovikStudyImport : public QObject {
    Q_OBJECT

public:
    // read returns a new volume (the caller's) or throws.
    using Reader = std::function<tovikAcquisition*()>;
    explicit tovikStudyImport(Reader read, QObject* parent = nullptr);
    // Waits for a read still running.
    ~tovikStudyImport() override;
    tovikStudyImport(const tovikStudyImport&) = delete;
    tovikStudyImport& operator=(const tovikStudyImport&) = delete;

    // Starts the read; once only.
    void start();
    // From start until finished is emitted.
    bool isRunning() const { return m_running; }
    // After finished: the volume read, or what the read threw, thrown
    // again here. Once only.
    std::unique_ptr<tovikAcquisition> takeVolume();

signals:
    void finished();

private:
    void read();
    // On the starting thread: the read has ended.
    void end();

    Reader m_read;
    std::thread m_thread;
    std::unique_ptr<tovikAcquisition> m_volume;
    std::exception_ptr m_failure;
    bool m_running = false;
};

#endif
