#include "tovikStudyImport.h"

#include "tovikAcquisition.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

tovikStudyImport::tovikStudyImport(Reader read, QObject* parent) : QObject(parent), m_read(std::move(read)) { }

tovikStudyImport::~tovikStudyImport()
{
    // An end not yet delivered is dropped with this object.
    if (m_thread.joinable())
        m_thread.join();
}

void tovikStudyImport::start()
{
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    try {
        m_thread = std::thread([this]() { read(); });
    } catch (const std::system_error&) {
        // No thread to be had: read here, the end still from the event loop.
        read();
    }
}

void tovikStudyImport::read()
{
    try {
        m_volume.reset(m_read());
    } catch (...) {
        m_failure = std::current_exception();
    }
    // Queued to this object's thread; the thread's end orders what it wrote
    // before it is read there. The end must arrive: the window holds its
    // open actions until it does.
    for (;;) {
        try {
            QMetaObject::invokeMethod(
                this, [this]() { end(); }, Qt::QueuedConnection);
            return;
        } catch (const std::bad_alloc&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

void tovikStudyImport::end()
{
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    emit finished();
}

std::unique_ptr<tovikAcquisition> tovikStudyImport::takeVolume()
{
    if (m_failure) {
        std::exception_ptr failure;
        std::swap(failure, m_failure);
        std::rethrow_exception(failure);
    }
    return std::move(m_volume);
}
