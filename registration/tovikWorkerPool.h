#ifndef TOVIKWORKERPOOL_H
#define TOVIKWORKERPOOL_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads kept for the life of its owner (a metric),
// so that each evaluation hands its slabs to threads that already exist
// instead of starting and joining new ones.
//
// run(count, task) calls task(i) once for every i in [0, count), the calling
// thread taking part. Each thread claims the next task not yet taken as soon
// as it is free, so a thread that the system lets wait (a machine busy with
// other work) holds up no task but the one it runs: which thread runs a task
// depends on timing, what the task computes does not. Tasks write only
// memory of their own (by their index); the caller reads it after run
// returns. An exception that escapes a task is kept; after every task has
// run, the one of the lowest index is rethrown.
//
// Threads that cannot be started are left out (their tasks then run on the
// remaining threads); with none at all every task runs on the caller.
// One run at a time: run is not reentrant and is called from one thread.
//
// A metric evaluation is a few runs (the filling and the merge one run of
// two phases, runPhases; then the marginals and the sum), short ones after
// the filling, and the evaluations follow each other closely. Waking
// a sleeping thread costs tens of microseconds, as much as a short phase
// itself: so an idle worker, and the caller waiting for the workers, first
// watch for the next step for a short while (yielding the processor to
// anything else that is ready) and only then sleep, unless the caller said
// the wait will be long (see runPhases).
class tovikWorkerPool {
public:
    explicit tovikWorkerPool(int threadCount);
    ~tovikWorkerPool();

    tovikWorkerPool(const tovikWorkerPool&) = delete;
    tovikWorkerPool& operator=(const tovikWorkerPool&) = delete;

    // The calling thread plus the workers that started.
    int threadCount() const { return int(m_workers.size()) + 1; }

    template <typename Task> void run(int count, Task& task) { runTasks(count, &invoke<Task>, &task, nullptr, 0); }

    // Steps that follow each other in one run: task(phase, index) for every
    // index in [0, counts[phase]) of every phase, each task of a phase
    // starting only after every task of the phases before it has finished.
    // A thread that is done with its part of one phase goes on to the next
    // at once, with no new run handed out between them; a thread that finds
    // the next task in a phase not yet open waits for it (watching, then
    // asleep) holding no task. At most kMaxPhases phases.
    //
    // `firstPhase`, when above zero, is how long the first phase is expected
    // to take (the caller's measure of an earlier run like this one): a
    // thread that is done with it long before then sleeps at once and wakes
    // itself a little before that time, instead of watching for the next
    // phase all the while. The task that opens the next phase still wakes it
    // if that comes sooner.
    static const int kMaxPhases = 8;
    template <typename Task>
    void runPhases(const int* counts, int phases, Task& task,
                   std::chrono::steady_clock::duration firstPhase = std::chrono::steady_clock::duration::zero())
    {
        m_firstPhase = firstPhase;
        runTasks(0, &invokePhase<Task>, &task, counts, phases);
    }

private:
    using TaskFunction = void (*)(void* context, int index);
    template <typename Task> static void invoke(void* context, int index) { (*static_cast<Task*>(context))(index); }
    template <typename Task> static void invokePhase(void* context, int index)
    {
        // The phase is found by the pool: see runTask.
        (*static_cast<Task*>(context))(index >> 24, index & 0xFFFFFF);
    }

    // count tasks, or (phases > 0) the phases' tasks one after the other.
    void runTasks(int count, TaskFunction function, void* context, const int* phaseCounts, int phases);
    // Runs task i of the run (its phase open).
    void runTask(unsigned i);
    int phaseOf(unsigned i) const;
    // Whether `finished` finished tasks open a phase after the first.
    bool opensPhase(int finished) const;
    void workerLoop(int thread);
    // Claims and runs tasks of run `generation` until none is left.
    void runShare(unsigned generation);
    // Watches `done` for a while, then sleeps on `wake` until it holds;
    // `sleepers` counts the threads asleep there.
    template <typename Done> void waitFor(Done done, std::condition_variable& wake, std::atomic<int>& sleepers);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Written by the caller before it publishes a run by raising
    // m_generation, read by the workers after they see it raised.
    TaskFunction m_function = nullptr;
    void* m_context = nullptr;
    std::atomic<int> m_count{0};
    std::atomic<unsigned> m_generation{0};
    // The run's generation (high half) and its next unclaimed task (low
    // half), claimed by one atomic exchange: a thread that saw an earlier
    // run claims nothing of a later one.
    std::atomic<std::uint64_t> m_claim{0};
    // Tasks of the run not finished yet.
    std::atomic<int> m_remaining{0};
    // The first task of each phase (m_phases of them, the first 0), when
    // the run has phases. No task of a phase is claimed before every task
    // of the phases before it has finished, so those have all finished once
    // the count of finished tasks reaches the phase's first task.
    std::atomic<int> m_phases{0};
    std::atomic<int> m_phaseStart[kMaxPhases] = {};
    std::condition_variable m_phaseDone;
    // The expected length of the first phase (zero: not known), and the
    // time it is expected to end (steady clock, nanoseconds; 0 when not
    // known), set before the run is handed out.
    std::chrono::steady_clock::duration m_firstPhase{};
    std::atomic<long long> m_firstPhaseEnd{0};
    std::atomic<int> m_sleepingInPhase{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sleepingWorkers{0};
    std::atomic<int> m_sleepingCaller{0};
    std::vector<std::exception_ptr> m_errors;
};

// The number of bands runInBands splits `count` items into.
inline int bandCount(const tovikWorkerPool* pool, long count)
{
    return pool && count > 1 ? int(std::min<long>(pool->threadCount(), count)) : 1;
}

// Calls range(band, begin, end) on bandCount(pool, count) consecutive bands
// of [0, count), on the pool's threads (all of it on the caller without a
// pool). For work whose result does not depend on how it is split.
template <typename Range> void runInBands(tovikWorkerPool* pool, long count, Range range)
{
    const int bands = bandCount(pool, count);
    if (bands == 1) {
        range(0, 0L, count);
        return;
    }
    auto band = [&](int i) { range(i, count * i / bands, count * (i + 1) / bands); };
    pool->run(bands, band);
}

#endif
