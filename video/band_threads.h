#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A few threads kept for painting bands of rows of one image at once: run()
// calls a job on the calling thread and on every kept thread, each with its
// own slot number, and returns when all calls have returned. The threads
// start with the first run() and end with the object; a run allocates
// nothing.
class BandThreads {
public:
    // Threads beside the calling one: none on a single core, five at most.
    static int defaultWorkers();

    explicit BandThreads(int workers);
    ~BandThreads();
    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;

    int workers() const { return m_workers; }
    // Calls job(slot) for slots 0 .. workers(), slot 0 on the calling thread.
    template <typename Job>
    void run(Job& job)
    {
        runErased([](void* context, int slot) { (*static_cast<Job*>(context))(slot); }, &job);
    }

private:
    using Call = void (*)(void*, int);

    void runErased(Call call, void* context);
    void start();
    void work(int slot);

    const int m_workers;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    Call m_call = nullptr;
    void* m_context = nullptr;
    std::uint64_t m_round = 0;
    int m_running = 0;
    bool m_stopping = false;
};
