/*
 * Replaces the C allocation functions with versions that call glibc's own and keep running totals.
 * Every successful request passes through one helper that adds to the totals, and every free
 * through another that subtracts. The totals are relaxed atomics shared by all threads: each is
 * exact by itself, but two read together need not belong to the same moment.
 */
#include "bench/support/heap_watch.h"

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

std::atomic<std::uint64_t> g_allocations {0};
std::atomic<std::uint64_t> g_countedAllocations {0};
std::atomic<std::int64_t> g_liveBytes {0};
std::atomic<std::int64_t> g_peakBytes {0};
// Switches counting for the calling thread only, while the counted total is shared and never
// reset: measure a stretch by the difference of two readings.
thread_local bool t_counting = false;

} // namespace

namespace heapwatch {

bool following()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

std::uint64_t allocations()
{
    return g_allocations.load(std::memory_order_relaxed);
}

void setThreadCounting(bool on)
{
    t_counting = on;
}

std::uint64_t countedAllocations()
{
    return g_countedAllocations.load(std::memory_order_relaxed);
}

std::int64_t liveBytes()
{
    return g_liveBytes.load(std::memory_order_relaxed);
}

std::int64_t peakBytes()
{
    return g_peakBytes.load(std::memory_order_relaxed);
}

void resetPeak()
{
    // The peak restarts from the bytes now live, not from 0.
    g_peakBytes.store(liveBytes(), std::memory_order_relaxed);
}

} // namespace heapwatch

#if !defined(__SANITIZE_ADDRESS__)

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// VC_HEAPWATCH_TRACE=N writes the call stacks of the first N counted
// allocations to stderr, to find where a frame allocates.
thread_local bool t_tracing = false;

long traceSetting()
{
    const char* setting = std::getenv("VC_HEAPWATCH_TRACE");
    const long wanted = setting ? std::atol(setting) : 0;
    return wanted > 0 ? wanted : 0;
}

void traceCounted()
{
    // The plain load keeps the counter from falling on every later call; the fetch_sub settles
    // races. With one trace left and two threads past the load, one gets 1 and traces, the other
    // gets 0 and returns.
    static std::atomic<long> tracesLeft {traceSetting()};
    if (tracesLeft.load(std::memory_order_relaxed) <= 0 || tracesLeft.fetch_sub(1) <= 0)
        return;
    // backtrace may itself allocate; without this flag that allocation would be traced in turn,
    // without end.
    t_tracing = true;
    void* frames[24];
    const int depth = backtrace(frames, 24);
    static const char kHeader[] = "== counted allocation\n";
    (void)!write(2, kHeader, sizeof kHeader - 1);
    backtrace_symbols_fd(frames + 2, depth - 2, 2);
    t_tracing = false;
}

void* allocated(void* pointer)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (t_counting) {
        g_countedAllocations.fetch_add(1, std::memory_order_relaxed);
        if (!t_tracing)
            traceCounted();
    }
    if (!pointer)
        return pointer;
    // The usable size can exceed the requested one. Releases subtract the same measure, so a
    // block's bytes cancel out.
    const std::int64_t size = std::int64_t(malloc_usable_size(pointer));
    const std::int64_t live = g_liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends as soon as another thread has stored a
    // higher one.
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return pointer;
}

void released(void* pointer)
{
    if (pointer)
        g_liveBytes.fetch_sub(std::int64_t(malloc_usable_size(pointer)), std::memory_order_relaxed);
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    return allocated(__libc_malloc(size));
}

void* calloc(size_t count, size_t size)
{
    return allocated(__libc_calloc(count, size));
}

void* realloc(void* pointer, size_t size)
{
    // Read before the call, because the old block may be gone afterwards. A resize counts as one
    // allocation, even when the block stays in place.
    const std::int64_t before = pointer ? std::int64_t(malloc_usable_size(pointer)) : 0;
    void* const moved = __libc_realloc(pointer, size);
    // A failed growth leaves the old block in place.
    if (!moved && size != 0)
        return moved;
    g_liveBytes.fetch_sub(before, std::memory_order_relaxed);
    return allocated(moved);
}

void* memalign(size_t alignment, size_t size)
{
    return allocated(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return allocated(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    *out = allocated(__libc_memalign(alignment, size));
    return *out ? 0 : ENOMEM;
}

void free(void* pointer)
{
    // Comes before the real free, as the size is read from the block itself.
    released(pointer);
    __libc_free(pointer);
}

} // extern "C"

#endif
