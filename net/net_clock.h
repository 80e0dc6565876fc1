#pragma once

#include <QtGlobal>

namespace vimo::net {

// Milliseconds on a steady clock, as the transport reads time for its
// time-outs, heartbeats, inbound windows and password lock-outs. Tests give a
// clock that they can move ahead.
class NetClock {
public:
    virtual ~NetClock() = default;
    virtual qint64 nowMs() const = 0;

    static const NetClock& steady();
};

} // namespace vimo::net
