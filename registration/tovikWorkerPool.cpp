#include "tovikWorkerPool.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// How long a thread watches for its next step before it sleeps.
const std::chrono::microseconds kWatch(200);

// How long before the expected end of a run's first phase a thread asleep
// for it wakes itself: the system's timers fire up to some tens of
// microseconds late.
const std::chrono::microseconds kEarly(120);

long long steadyNanoseconds(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A hint to the processor that this is a wait loop.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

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

template <typename Done>
void tovikWorkerPool::waitFor(Done done, std::condition_variable& wake, std::atomic<int>& sleepers)
{
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (int spin = 1; !done(); ++spin) {
        relax();
        if (spin % 128 == 0) {
            if (std::chrono::steady_clock::now() > until) {
                // The waker raises its condition and then looks for
                // sleepers; a sleeper counts itself and then looks at the
                // condition, under the mutex the waker takes to notify.
                std::unique_lock<std::mutex> lock(m_mutex);
                ++sleepers;
                wake.wait(lock, done);
                --sleepers;
                return;
            }
            std::this_thread::yield();
        }
    }
}

int tovikWorkerPool::phaseOf(unsigned i) const
{
    const int phases = m_phases.load();
    int phase = 0;
    while (phase + 1 < phases && int(i) >= m_phaseStart[phase + 1].load())
        ++phase;
    return phase;
}

bool tovikWorkerPool::opensPhase(int finished) const
{
    const int phases = m_phases.load();
    for (int phase = 1; phase < phases; ++phase)
        if (m_phaseStart[phase].load() == finished)
            return true;
    return false;
}

void tovikWorkerPool::runShare(unsigned generation)
{
    std::uint64_t claim = m_claim.load();
    for (;;) {
        if (unsigned(claim >> 32) != generation)
            return;
        // The count and the phases are read after the claim: a later run
        // closes the claims of this one before it changes them, so a count
        // of a later run makes the exchange below fail.
        const unsigned i = unsigned(claim & 0xFFFFFFFFu);
        if (i >= unsigned(m_count.load()))
            return;
        const int before = m_phases.load() > 0 ? m_phaseStart[phaseOf(i)].load() : 0;
        if (before > 0 && m_count - m_remaining < before) {
            // The next task belongs to a phase whose turn has not come: wait
            // for it holding no task, so that a thread the system keeps
            // waiting holds up nothing when the phase opens.
            auto open = [&] { return m_generation != generation || m_count - m_remaining >= before; };
            const long long end = m_firstPhaseEnd.load();
            if (end != 0 && phaseOf(i) == 1) {
                // Long before the first phase is expected to end (longer
                // than the watch before sleeping): asleep until a little
                // before then.
                const auto wakeAt = std::chrono::steady_clock::time_point(
                                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::nanoseconds(end)))
                    - kEarly;
                if (wakeAt - std::chrono::steady_clock::now() > kWatch) {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    ++m_sleepingInPhase;
                    m_phaseDone.wait_until(lock, wakeAt, open);
                    --m_sleepingInPhase;
                }
            }
            waitFor(open, m_phaseDone, m_sleepingInPhase);
            claim = m_claim.load();
            continue;
        }
        if (!m_claim.compare_exchange_weak(claim, claim + 1))
            continue;
        runTask(i);
        claim = m_claim.load();
    }
}

void tovikWorkerPool::runTask(unsigned i)
{
    int index = int(i);
    if (m_phases.load() > 0) {
        const int phase = phaseOf(i);
        index = phase << 24 | (int(i) - m_phaseStart[phase].load());
    }
    try {
        m_function(m_context, index);
    } catch (...) {
        m_errors[size_t(i)] = std::current_exception();
    }
    const int left = m_remaining.fetch_sub(1) - 1;
    // Threads asleep before a phase are woken by the task that opens it.
    if (m_sleepingInPhase > 0 && opensPhase(m_count - left)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_phaseDone.notify_all();
    }
    if (left == 0 && m_sleepingCaller > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.notify_one();
    }
}

void tovikWorkerPool::workerLoop(int)
{
    unsigned seen = 0;
    for (;;) {
        waitFor([&] { return m_stop || m_generation != seen; }, m_wake, m_sleepingWorkers);
        if (m_stop)
            return;
        seen = m_generation;
        runShare(seen);
    }
}

void tovikWorkerPool::runTasks(int count, TaskFunction function, void* context, const int* phaseCounts, int phases)
{
    if (phases > kMaxPhases)
        throw std::invalid_argument("tovikWorkerPool::runPhases -> more phases than kMaxPhases");
    phases = std::max(phases, 0);
    if (phases > 0) {
        count = 0;
        for (int p = 0; p < phases; ++p) {
            if (phaseCounts[p] < 0 || phaseCounts[p] >= (1 << 24) - count)
                throw std::invalid_argument("tovikWorkerPool::runPhases -> a phase of too many tasks");
            count += phaseCounts[p];
        }
    }
    if (count <= 0)
        return;
    // A thread still looking at the last run may hold its claim word and
    // read the count next: the new generation, with no task to claim, goes
    // in first, so that such a thread's exchange fails whatever count it
    // reads.
    const unsigned generation = m_generation + 1;
    m_claim = (std::uint64_t(generation) << 32) | 0xFFFFFFFFu;
    if (m_errors.size() < size_t(count))
        m_errors.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        m_errors[size_t(i)] = nullptr;
    m_function = function;
    m_context = context;
    m_phases = phases;
    m_firstPhaseEnd = phases > 0 && m_firstPhase > std::chrono::steady_clock::duration::zero()
        ? steadyNanoseconds(std::chrono::steady_clock::now() + m_firstPhase)
        : 0;
    for (int p = 0, first = 0; p < phases; ++p) {
        m_phaseStart[p] = first;
        first += phaseCounts[p];
    }
    m_count = count;
    m_remaining = count;
    m_claim = std::uint64_t(generation) << 32;
    m_generation = generation;
    if (m_sleepingWorkers > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }
    runShare(generation);
    waitFor([&] { return m_remaining == 0; }, m_done, m_sleepingCaller);
    m_function = nullptr;
    m_context = nullptr;
    for (int i = 0; i < count; ++i)
        if (m_errors[size_t(i)])
            std::rethrow_exception(m_errors[size_t(i)]);
}
