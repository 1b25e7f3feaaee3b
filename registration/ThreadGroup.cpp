/*
 * Owns the workers and runs them from add to joinAll.
 */
#include "ThreadGroup.h"

#include "WorkerThread.h"

ThreadGroup::ThreadGroup() = default;

ThreadGroup::~ThreadGroup()
{
    for (auto& worker : m_workers)
        worker->join();
    while (!m_workers.empty())
        m_workers.pop_back();
}

void ThreadGroup::add(WorkerThread* worker)
{
    m_workers.emplace_back(worker);
    if (worker->start() != 0) {
        worker->runInline();
        ++m_inlineCount;
    }
}

void ThreadGroup::joinAll()
{
    // Joining everything before looking at errors ensures that no exception leaves while a later
    // worker is still running.
    for (auto& worker : m_workers)
        worker->join();
    for (auto& worker : m_workers)
        if (worker->error())
            std::rethrow_exception(worker->error());
}
