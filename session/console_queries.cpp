#include "session/console_queries.h"

namespace ConsoleQueries {

namespace {
constexpr int kPortCount = 8;
constexpr int kJustifier = 3;

bool isPort(int port)
{
    return port >= 0 && port < kPortCount;
}
} // namespace

bool isPortConnected(const CoreHost&, int port)
{
    return port == 0;
}

bool portSixButton(const CoreHost&, int port)
{
    return isPort(port);
}

int effectivePortDevice(const CoreHost&, int port)
{
    return port == 2 ? kJustifier : 0;
}

int effectiveMultitap(const CoreHost&)
{
    return 0;
}

bool isMasterSystem(const CoreHost&)
{
    return false;
}

bool isGameGear(const CoreHost&)
{
    return false;
}

DebugControls debugCapabilities(const CoreHost&)
{
    return {};
}

PortInputSnapshot portInputSnapshot(const CoreHost&, bool)
{
    return {};
}

bool setRecordingVideo(CoreHost&, bool)
{
    return false;
}

} // namespace ConsoleQueries
