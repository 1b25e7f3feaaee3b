#ifndef WORKERTHREAD_H
#define WORKERTHREAD_H

#include <exception>
#include <thread>

// The start routine of a worker: takes its task and returns a value that is
// discarded. The task belongs to the routine's user (the routines of the
// metrics and of the gradient filter delete their task when done).
using WorkerRoutine = void* (*)(void*);

// One worker thread of a metric evaluation or of the gradient filter. An
// exception that escapes the routine is kept and handed on by
// ThreadGroup::joinAll, so a failing worker never ends the process.
class WorkerThread {
public:
    WorkerThread(WorkerRoutine routine, void* argument);
    // Joins the thread if it still runs.
    ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread: 0 on success, non-zero when no thread could be
    // started (the routine has then not run).
    int start();
    // Runs the routine on the calling thread instead.
    void runInline();
    // Waits for the thread; does nothing when it never started.
    void join();
    // The exception that escaped the routine, if any.
    std::exception_ptr error() const { return m_error; }

private:
    void run();

    std::thread m_handle;
    WorkerRoutine m_routine;
    void* m_argument;
    std::exception_ptr m_error;
};

#endif
