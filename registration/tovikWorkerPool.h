#ifndef TOVIKWORKERPOOL_H
#define TOVIKWORKERPOOL_H

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads kept for the life of its owner (a metric),
// so that each evaluation hands its slabs to threads that already exist
// instead of starting and joining new ones.
//
// run(count, task) calls task(i) for every i in [0, count): task i runs on
// thread i mod threadCount(), thread 0 being the calling thread, so which
// thread does which task never depends on timing. Tasks write only memory
// of their own; the caller reads it after run returns. An exception that
// escapes a task is kept; after every task has run, the one of the lowest
// index is rethrown.
//
// Threads that cannot be started are left out (their tasks then run on the
// remaining threads); with none at all every task runs on the caller.
// One run at a time: run is not reentrant and is called from one thread.
class tovikWorkerPool {
public:
    explicit tovikWorkerPool(int threadCount);
    ~tovikWorkerPool();

    tovikWorkerPool(const tovikWorkerPool&) = delete;
    tovikWorkerPool& operator=(const tovikWorkerPool&) = delete;

    // The calling thread plus the workers that started.
    int threadCount() const { return int(m_workers.size()) + 1; }

    template <typename Task> void run(int count, Task& task) { runTasks(count, &invoke<Task>, &task); }

private:
    using TaskFunction = void (*)(void* context, int index);
    template <typename Task> static void invoke(void* context, int index) { (*static_cast<Task*>(context))(index); }

    void runTasks(int count, TaskFunction function, void* context);
    void workerLoop(int thread);
    void runShare(int thread);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    TaskFunction m_function = nullptr;
    void* m_context = nullptr;
    int m_count = 0;
    unsigned m_generation = 0;
    int m_pending = 0;
    bool m_stop = false;
    std::vector<std::exception_ptr> m_errors;
};

#endif
