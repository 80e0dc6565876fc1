// Cooperative contexts on Boost.Context's fcontext layer: a jump hands the
// target the context it leaves, which the target stores in the leaving
// context's record.
#include "platform/cooperative_thread.h"

#include <boost/context/detail/fcontext.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <cstdio>
#include <exception>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VC_COOPERATIVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VC_COOPERATIVE_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VC_COOPERATIVE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VC_COOPERATIVE_TSAN 1
#endif
#endif

#if defined(VC_COOPERATIVE_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(VC_COOPERATIVE_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace vc::platform {

namespace ctx = boost::context;
namespace fc = boost::context::detail;

struct CooperativeThread::Impl {
    CooperativeThread* self = nullptr;
    fc::fcontext_t context = nullptr; // where it resumes while suspended
    ctx::stack_context stack {};      // empty for an OS thread's own stack
    Entry entry = nullptr;
    void* argument = nullptr;
    bool started = false;
    Impl* unwinder = nullptr; // the context that deletes this one
    // Sanitizer records: the fake stack kept while suspended, the stack's
    // bounds (learned on the first switch away for an OS thread's stack)
    // and the thread sanitizer's fiber.
    void* fakeStack = nullptr;
    const void* stackBottom = nullptr;
    std::size_t stackSize = 0;
    void* tsanFiber = nullptr;

    static std::unique_ptr<CooperativeThread> wrap(std::unique_ptr<Impl> impl)
    {
        return std::unique_ptr<CooperativeThread>(new CooperativeThread(std::move(impl)));
    }
};

namespace {

thread_local std::unique_ptr<CooperativeThread> t_threadStack;
thread_local CooperativeThread::Impl* t_active = nullptr;

// Announces a switch to target; leaving marks a context that never comes back.
void beginSwitch([[maybe_unused]] CooperativeThread::Impl* from, [[maybe_unused]] CooperativeThread::Impl* target,
                 [[maybe_unused]] bool leaving)
{
#if defined(VC_COOPERATIVE_ASAN)
    __sanitizer_start_switch_fiber(leaving ? nullptr : &from->fakeStack, target->stackBottom, target->stackSize);
#endif
#if defined(VC_COOPERATIVE_TSAN)
    __tsan_switch_to_fiber(target->tsanFiber, 0);
#endif
}

// Runs first in the context that was switched to: records where the
// previous context resumes and completes the sanitizer's switch.
void arrive(fc::transfer_t transfer)
{
    auto* previous = static_cast<CooperativeThread::Impl*>(transfer.data);
    previous->context = transfer.fctx;
#if defined(VC_COOPERATIVE_ASAN)
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(t_active->fakeStack, &bottom, &size);
    if (!previous->stack.sp) {
        previous->stackBottom = bottom;
        previous->stackSize = size;
    }
#endif
}

[[noreturn]] void leaveForGood(CooperativeThread::Impl* self, CooperativeThread::Impl* target)
{
    t_active = target;
    beginSwitch(self, target, true);
    fc::jump_fcontext(target->context, self);
    std::terminate(); // a finished context is never resumed
}

void trampoline(fc::transfer_t transfer)
{
    arrive(transfer);
    CooperativeThread::Impl* self = t_active;
    self->started = true;
    bool unwound = false;
    try {
        self->entry(self->argument);
    } catch (const CooperativeThread::Unwind&) {
        unwound = true;
    } catch (...) {
    }
    // Left outside the handler, so that the exception object is freed.
    if (unwound)
        leaveForGood(self, self->unwinder);
    std::fputs("CooperativeThread: a body returned or let an exception out\n", stderr);
    std::terminate();
}

// Runs on top of the suspended context being deleted.
fc::transfer_t throwUnwind(fc::transfer_t transfer)
{
    arrive(transfer);
    throw CooperativeThread::Unwind {};
}

CooperativeThread::Impl* activeImpl()
{
    if (!t_active) {
        auto impl = std::make_unique<CooperativeThread::Impl>();
#if defined(VC_COOPERATIVE_TSAN)
        impl->tsanFiber = __tsan_get_current_fiber();
#endif
        CooperativeThread::Impl* raw = impl.get();
        t_threadStack = CooperativeThread::Impl::wrap(std::move(impl));
        t_active = raw;
    }
    return t_active;
}

} // namespace

CooperativeThread::CooperativeThread(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
    m_impl->self = this;
}

std::unique_ptr<CooperativeThread> CooperativeThread::create(Entry entry, void* argument, std::size_t stackSize)
{
    if (!entry)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    try {
        impl->stack = ctx::protected_fixedsize_stack(stackSize).allocate();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    impl->entry = entry;
    impl->argument = argument;
    impl->context = fc::make_fcontext(impl->stack.sp, impl->stack.size, &trampoline);
    impl->stackBottom = static_cast<char*>(impl->stack.sp) - impl->stack.size;
    impl->stackSize = impl->stack.size;
#if defined(VC_COOPERATIVE_TSAN)
    impl->tsanFiber = __tsan_create_fiber(0);
#endif
    return Impl::wrap(std::move(impl));
}

CooperativeThread* CooperativeThread::active()
{
    return activeImpl()->self;
}

void CooperativeThread::switchTo(CooperativeThread* target)
{
    Impl* from = activeImpl();
    Impl* to = target->m_impl.get();
    if (to == from)
        return;
    t_active = to;
    beginSwitch(from, to, false);
    arrive(fc::jump_fcontext(to->context, from));
}

CooperativeThread::~CooperativeThread()
{
    Impl* impl = m_impl.get();
    if (!impl->stack.sp)
        return; // an OS thread's own stack
    if (impl->started) {
        Impl* from = activeImpl();
        impl->unwinder = from;
        t_active = impl;
        beginSwitch(from, impl, false);
        arrive(fc::ontop_fcontext(impl->context, from, &throwUnwind));
    }
#if defined(VC_COOPERATIVE_TSAN)
    __tsan_destroy_fiber(impl->tsanFiber);
#endif
    ctx::protected_fixedsize_stack(impl->stack.size).deallocate(impl->stack);
}

} // namespace vc::platform
