#include "tovikWorkerPool.h"

#include <system_error>

tovikWorkerPool::tovikWorkerPool(int threadCount)
{
    for (int t = 1; t < threadCount; ++t) {
        try {
            m_workers.emplace_back(&tovikWorkerPool::workerLoop, this, t);
        } catch (const std::system_error&) {
            break; // fewer threads: the tasks are spread over those that exist
        }
    }
}

tovikWorkerPool::~tovikWorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void tovikWorkerPool::runShare(int thread)
{
    const int step = threadCount();
    for (int i = thread; i < m_count; i += step) {
        try {
            m_function(m_context, i);
        } catch (...) {
            m_errors[size_t(i)] = std::current_exception();
        }
    }
}

void tovikWorkerPool::workerLoop(int thread)
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
        }
        runShare(thread);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_pending == 0)
                m_done.notify_one();
        }
    }
}

void tovikWorkerPool::runTasks(int count, TaskFunction function, void* context)
{
    if (count <= 0)
        return;
    if (m_errors.size() < size_t(count))
        m_errors.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        m_errors[size_t(i)] = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_function = function;
        m_context = context;
        m_count = count;
        m_pending = int(m_workers.size());
        ++m_generation;
    }
    m_wake.notify_all();
    runShare(0);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_pending == 0; });
        m_function = nullptr;
        m_context = nullptr;
    }
    for (int i = 0; i < count; ++i)
        if (m_errors[size_t(i)])
            std::rethrow_exception(m_errors[size_t(i)]);
}
