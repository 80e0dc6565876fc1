/*
 * Provides the process-wide steady clock by reading the platform's monotonic millisecond counter
 * through one shared, stateless object.
 */
#include "net/net_clock.h"

#include "platform/monotonic_clock.h"

namespace vimo::net {

namespace {

class SteadyClock final : public NetClock {
public:
    qint64 nowMs() const override { return vc::platform::monotonicMilliseconds(); }
};

} // namespace

const NetClock& NetClock::steady()
{
    static const SteadyClock clock;
    return clock;
}

} // namespace vimo::net
