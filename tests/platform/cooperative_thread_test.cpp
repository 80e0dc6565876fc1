/*
 * Exercises contexts that each have a stack of their own and run only when something switches to
 * them. A test takes the context of its own stack from active(), creates others with a body and an
 * argument, and passes control by switchTo(), which returns when somebody switches back. The
 * bodies loop for ever and are ended by deleting their context, which throws Unwind out of the
 * pending switchTo(). The last test overflows a small stack in a child process and checks where
 * the fault lands.
 */
#include "platform/cooperative_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace vc::platform {
namespace {

// Two bodies that hand control around in a fixed order and log each step.
struct PingPong {
    // Not owned: it is the context of the test's own stack. It must be set before the first
    // switch, because firstBody returns control through it.
    CooperativeThread* scheduler = nullptr;
    std::unique_ptr<CooperativeThread> first;
    std::unique_ptr<CooperativeThread> second;
    // Declared after the contexts and so destroyed before them. The bodies are unwound after the
    // log is gone and must not write to it on their way out.
    std::vector<std::string> log;
    std::vector<CooperativeThread*> seenActive;

    // Goes to the second body, is resumed by it, then hands over to the scheduler. The round
    // number is a local variable, so a right count in the log shows that the stack was kept.
    static void firstBody(void* argument)
    {
        auto* self = static_cast<PingPong*>(argument);
        for (int round = 0;; ++round) {
            self->seenActive.push_back(CooperativeThread::active());
            self->log.push_back("first " + std::to_string(round));
            CooperativeThread::switchTo(self->second.get());
            self->log.push_back("first back " + std::to_string(round));
            CooperativeThread::switchTo(self->scheduler);
        }
    }

    // Switches straight back to the first body and never to the scheduler; the next round starts
    // when the first body comes here again.
    static void secondBody(void* argument)
    {
        auto* self = static_cast<PingPong*>(argument);
        for (int round = 0;; ++round) {
            self->log.push_back("second " + std::to_string(round));
            CooperativeThread::switchTo(self->first.get());
        }
    }
};

TEST(CooperativeThread, SwitchesResumeWhereEachContextLeftOff)
{
    PingPong pair;
    pair.scheduler = CooperativeThread::active();
    ASSERT_NE(pair.scheduler, nullptr);
    EXPECT_EQ(CooperativeThread::active(), pair.scheduler) << "the thread's own stack keeps one context";
    pair.first = CooperativeThread::create(&PingPong::firstBody, &pair);
    pair.second = CooperativeThread::create(&PingPong::secondBody, &pair);
    ASSERT_TRUE(pair.first && pair.second);

    for (int round = 0; round < 3; ++round) {
        // One switch runs a whole round, scheduler to first to second to first and back, and adds
        // three lines before "scheduler".
        CooperativeThread::switchTo(pair.first.get());
        pair.log.push_back("scheduler");
        EXPECT_EQ(CooperativeThread::active(), pair.scheduler);
    }
    const std::vector<std::string> expected {
        "first 0", "second 0", "first back 0", "scheduler", "first 1", "second 1",
        "first back 1", "scheduler", "first 2", "second 2", "first back 2", "scheduler",
    };
    EXPECT_EQ(pair.log, expected);
    for (CooperativeThread* seen : pair.seenActive)
        EXPECT_EQ(seen, pair.first.get());
    CooperativeThread::switchTo(pair.scheduler); // to oneself: nothing happens
}

// Reports that its destructor ran, which for an object on a context's stack means that the stack
// was unwound.
struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

struct Suspended {
    CooperativeThread* scheduler = nullptr;
    bool guardDestroyed = false;
    int caughtInside = 0;
    bool swallowedUnwind = false;

    static void body(void* argument)
    {
        auto* self = static_cast<Suspended*>(argument);
        // Lives outside the loop, so it is destroyed only when an exception leaves the body.
        Guard guard {&self->guardDestroyed};
        for (;;) {
            // Each round throws and catches once before it switches away, so exception handling is
            // tried both on a fresh stack and on a resumed one.
            try {
                throw std::runtime_error("inside");
            } catch (const std::runtime_error&) {
                ++self->caughtInside;
            }
            try {
                CooperativeThread::switchTo(self->scheduler);
            } catch (const CooperativeThread::Unwind&) {
                throw; // the body's catch-all lets the unwinding pass
            } catch (...) {
                self->swallowedUnwind = true;
            }
        }
    }
};

TEST(CooperativeThread, DeletingASuspendedContextUnwindsItsStack)
{
    Suspended state;
    state.scheduler = CooperativeThread::active();
    auto thread = CooperativeThread::create(&Suspended::body, &state);
    ASSERT_TRUE(thread);
    // The first switch enters the body, the second resumes it after its switchTo() for another
    // round, hence two caught exceptions.
    CooperativeThread::switchTo(thread.get());
    CooperativeThread::switchTo(thread.get());
    EXPECT_EQ(state.caughtInside, 2) << "exceptions thrown and caught on the context's stack";
    EXPECT_FALSE(state.guardDestroyed);

    // Unwinding happens inside this call: when it returns, the guard is gone and the caller's
    // context is active again.
    thread.reset();
    EXPECT_TRUE(state.guardDestroyed);
    EXPECT_FALSE(state.swallowedUnwind);
    EXPECT_EQ(CooperativeThread::active(), state.scheduler);
}

TEST(CooperativeThread, AContextNeverEnteredRunsNothingWhenDeleted)
{
    bool ran = false;
    auto thread = CooperativeThread::create([](void* argument) { *static_cast<bool*>(argument) = true; }, &ran);
    ASSERT_TRUE(thread);
    // No frame exists on that stack yet, so there is nothing to unwind, and deletion must not
    // start the body either.
    thread.reset();
    EXPECT_FALSE(ran);
    EXPECT_EQ(CooperativeThread::create(nullptr, nullptr), nullptr);
}

// Many contexts, created and deleted in turn, each started once: stacks
// and sanitizer records are given back.
TEST(CooperativeThread, ManyContextsComeAndGo)
{
    struct Counter {
        CooperativeThread* scheduler;
        int entered = 0;
    } counter {CooperativeThread::active()};
    for (int i = 0; i < 200; ++i) {
        auto thread = CooperativeThread::create(
            [](void* argument) {
                auto* self = static_cast<Counter*>(argument);
                ++self->entered;
                // Parks the context in switchTo(). It is deleted in that state at the end of each
                // iteration, so every one of the 200 also goes through unwinding.
                for (;;)
                    CooperativeThread::switchTo(self->scheduler);
            },
            &counter);
        ASSERT_TRUE(thread);
        CooperativeThread::switchTo(thread.get());
    }
    EXPECT_EQ(counter.entered, 200);
}

// The volatile block makes a frame of more than 4096 bytes, and adding block[0] after the call
// keeps that frame in use. A stack of 0x10000 bytes is full after at most sixteen calls, long
// before the depth limit.
int deepRecursion(int depth)
{
    volatile char block[4096];
    block[0] = char(depth);
    return depth > 1000000 ? block[0] : deepRecursion(depth + 1) + block[0];
}

// The body notes where its stack starts; a fault within a few pages of the
// stack's end is the overflow reaching the guard page, not some other death.
constexpr std::size_t kSmallStack = 0x10000;
// Set by the overflowing body and read in the signal handler.
std::atomic<std::uintptr_t> g_stackTop {0};
std::uintptr_t g_pageSize = 4096;

// Runs as a signal handler in the dying process, so it writes with ::write and leaves with
// ::_exit, avoiding stdio and exit handlers. The text is what the death test matches.
void reportOverflowFault(int, siginfo_t* info, void*)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // The noted top is the address of a local variable, a little below the real start, so this
    // estimate lies a little below the real end. The window therefore takes in one page above it
    // as well as three below.
    const std::uintptr_t end = g_stackTop.load() - kSmallStack;
    const bool atTheEnd = address >= end - 3 * g_pageSize && address < end + g_pageSize;
    const char* text = atTheEnd ? "fault at the end of the stack\n" : "fault elsewhere\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    ::_exit(3);
}

// Faults are reported on a stack of their own, the overflowed one being full.
void catchOverflowFaults()
{
    g_pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Static, because the handler uses this memory after the function has returned.
    static std::vector<char> signalStack(size_t(1) << 16);
    stack_t alternate {};
    alternate.ss_sp = signalStack.data();
    alternate.ss_size = signalStack.size();
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = reportOverflowFault;
    // Without SA_ONSTACK the handler would need room on the stack that has just run out, and the
    // process would die without a message. SA_SIGINFO supplies the fault address.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
}

TEST(CooperativeThreadDeathTest, OverflowingTheStackHitsItsGuardPage)
{
    // This style runs the test binary afresh for the child instead of continuing from a plain
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            catchOverflowFaults();
            auto thread = CooperativeThread::create(
                [](void*) {
                    // A local of the body's first frame marks the top, and it must be stored
                    // before the recursion starts.
                    volatile char top = 0;
                    g_stackTop = reinterpret_cast<std::uintptr_t>(&top);
                    deepRecursion(top);
                },
                nullptr, kSmallStack);
            CooperativeThread::switchTo(thread.get());
        },
        "fault at the end of the stack");
}

} // namespace
} // namespace vc::platform
