/*
 * Hands one job at a time to kept threads: runErased() publishes it under the mutex and raises the
 * round number, each worker runs its slot, and the last to finish wakes the caller. Runs must not
 * overlap, as they share one job and one counter.
 */
#include "video/band_threads.h"

#include <algorithm>

int BandThreads::defaultWorkers()
{
    constexpr int kMostWorkers = 5;
    const int cores = int(std::thread::hardware_concurrency());
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns the resulting
    // -1 into no workers.
    return std::clamp(cores - 1, 0, kMostWorkers);
}

BandThreads::BandThreads(int workers)
    : m_workers(std::max(workers, 0))
{
}

BandThreads::~BandThreads()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void BandThreads::start()
{
    m_threads.reserve(std::size_t(m_workers));
    for (int slot = 1; slot <= m_workers; ++slot)
        m_threads.emplace_back([this, slot] { work(slot); });
}

void BandThreads::runErased(Call call, void* context)
{
    if (m_workers == 0) {
        call(context, 0);
        return;
    }
    if (m_threads.empty())
        start();
    {
        const std::lock_guard lock(m_mutex);
        m_call = call;
        m_context = context;
        m_running = m_workers;
        ++m_round;
    }
    m_wake.notify_all();
    call(context, 0);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
    m_call = nullptr;
    m_context = nullptr;
}

void BandThreads::work(int slot)
{
    // A thread that first takes the lock after round 1 was published still finds 1 != 0 and runs
    // it.
    std::uint64_t seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this, seen] { return m_stopping || m_round != seen; });
        if (m_stopping)
            return;
        seen = m_round;
        const Call call = m_call;
        void* const context = m_context;
        lock.unlock();
        call(context, slot);
        lock.lock();
        if (--m_running == 0)
            m_done.notify_one();
    }
}
