#ifndef THREADGROUP_H
#define THREADGROUP_H

#include <memory>
#include <vector>

class WorkerThread;

// Starts workers as they are added and joins them in the order of addition.
// Workers write only memory of their own; the user reads it after joinAll.
// No lock and no atomic operation is involved.
class ThreadGroup {
public:
    ThreadGroup();
    // Joins any worker still running, then deletes them from the last to the
    // first.
    ~ThreadGroup();

    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Takes ownership and starts the worker at once. When no thread can be
    // started, the worker's routine runs on the calling thread before add
    // returns, so every task is done by joinAll either way.
    void add(WorkerThread* worker);
    // Joins every worker in the order of addition, then rethrows the first
    // exception (in that order) that escaped a routine.
    void joinAll();

    size_t size() const { return m_workers.size(); }
    // Number of workers that had to run on the calling thread.
    int inlineCount() const { return m_inlineCount; }

private:
    std::vector<std::unique_ptr<WorkerThread>> m_workers;
    int m_inlineCount = 0;
};

#endif
