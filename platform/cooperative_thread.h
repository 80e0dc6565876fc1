#pragma once

#include <cstddef>
#include <memory>

namespace vc::platform {

// An execution context with its own stack inside one OS thread: control
// passes between contexts only by switchTo, so exactly one of them runs at a
// time. The OS thread's own stack is a context too (active() names it while
// no other runs). Stacks are guard-paged; every switch is announced to the
// address and thread sanitizers.
//
// A body never returns. Deleting a context that has started unwinds its
// stack by throwing Unwind through the body: a catch-all in a body must
// rethrow it.
class CooperativeThread {
public:
    static constexpr std::size_t kDefaultStackSize = 0x80000;

    using Entry = void (*)(void* argument);

    // Thrown through a started body when its context is deleted.
    struct Unwind {};

    // A context that runs entry(argument) when first switched to; null
    // when its stack cannot be had.
    static std::unique_ptr<CooperativeThread> create(Entry entry, void* argument,
                                                     std::size_t stackSize = kDefaultStackSize);

    // The context running now on this OS thread.
    static CooperativeThread* active();

    // Suspends the running context and resumes target where it left off
    // (or starts it). Returns when some context switches back.
    static void switchTo(CooperativeThread* target);

    // Must not be the running context.
    ~CooperativeThread();

    CooperativeThread(const CooperativeThread&) = delete;
    CooperativeThread& operator=(const CooperativeThread&) = delete;

    struct Impl;

private:
    friend struct Impl;
    explicit CooperativeThread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace vc::platform
