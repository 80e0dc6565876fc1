#pragma once

#include <thread>
#include <utility>

// Runs work on a thread of its own, as the emulation thread would, and waits
// for it. Each call starts with no console current.
template <typename Work>
void runOnEmulationThread(Work&& work)
{
    std::thread thread(std::forward<Work>(work));
    thread.join();
}
