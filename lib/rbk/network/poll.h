#pragma once

#include "lib/rbk/ring_buffer.h"

namespace rbk {

// Something the poll registry runs on every pump.
class PollSink {
public:
    virtual ~PollSink() = default;
    // False ends Poll::run.
    virtual bool onLoop() = 0;
};

// The library's event loop: each pump runs every registered sink in the order
// of registration (the endpoint first, so datagrams are read before the links'
// timers run). It never waits.
class Poll {
public:
    // The endpoint, 31 player links and 32 spectator links.
    static constexpr int kMaxSinks = 64;

    void registerLoop(PollSink* sink) { m_loopSinks.pushBack(sink); }
    int sinkCount() const { return m_loopSinks.size(); }

    // True when a sink asked to finish.
    bool pump()
    {
        bool finished = false;
        for (int i = 0; i < m_loopSinks.size(); ++i)
            finished = !m_loopSinks[i]->onLoop() || finished;
        return finished;
    }

private:
    StaticBuffer<PollSink*, kMaxSinks + 1> m_loopSinks;
};

} // namespace rbk
