/*
 * Runs one routine, on its own thread or the caller's, and keeps what it throws.
 */
#include "WorkerThread.h"

#include <system_error>

WorkerThread::WorkerThread(WorkerRoutine routine, void* argument) : m_routine(routine), m_argument(argument) { }

WorkerThread::~WorkerThread()
{
    join();
}

void WorkerThread::run()
{
    try {
        m_routine(m_argument);
    } catch (...) {
        // An exception leaving a thread's function would call std::terminate; error() should be
        // read after join.
        m_error = std::current_exception();
    }
}

int WorkerThread::start()
{
    try {
        m_handle = std::thread(&WorkerThread::run, this);
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : -1;
    }
    return 0;
}

void WorkerThread::runInline()
{
    run();
}

void WorkerThread::join()
{
    if (m_handle.joinable())
        m_handle.join();
}
