#include "session/console_queries.h"

#include "core/core_host.h"

#include <QFileInfo>

namespace ConsoleQueries {

namespace {

constexpr int kPortCount = 8;
constexpr int kPicoFamily = 4;
constexpr quint32 kDefaultPlayers = 2;
constexpr int kUnknownHardware = -1;

bool isPort(int port)
{
    return port >= 0 && port < kPortCount;
}

int systemHardware(CoreHost& coreHost)
{
    if (!coreHost.coreLoaded || !coreHost.coreApi.systemHw)
        return kUnknownHardware;
    CurrentCoreHostScope scope(&coreHost);
    return coreHost.coreApi.systemHw();
}

QString gameSuffix(const CoreHost& coreHost)
{
    return QFileInfo(coreHost.gamePath).suffix().toLower();
}

} // namespace

bool isPortConnected(const CoreHost& coreHost, int port)
{
    return isPort(port) && coreHost.controllerPorts[port].connected;
}

bool portSixButton(const CoreHost& coreHost, int port)
{
    return isPort(port) && coreHost.controllerPorts[port].sixButton;
}

int effectivePortDevice(const CoreHost& coreHost, int port)
{
    return isPort(port) ? coreHost.controllerPorts[port].deviceKind : 0;
}

int effectiveMultitap(const CoreHost&)
{
    return 0;
}

bool isMasterSystem(CoreHost& coreHost)
{
    const int hardware = systemHardware(coreHost);
    if (hardware == kUnknownHardware)
        return coreHost.gameLoaded && gameSuffix(coreHost) == QLatin1String("sms");
    return coreHost.gameLoaded && (hardware == 16 || hardware == 32 || hardware == 33);
}

bool isGameGear(CoreHost& coreHost)
{
    const int hardware = systemHardware(coreHost);
    return coreHost.gameLoaded && (hardware == 64 || hardware == 65);
}

PortInputSnapshot portInputSnapshot(const CoreHost&, bool)
{
    return {};
}

bool setRecordingVideo(CoreHost&, bool)
{
    return false;
}

quint32 playerCount(const CoreHost& coreHost)
{
    return coreHost.gameLoaded && coreHost.picoProfile != 0 ? 1 : kDefaultPlayers;
}

bool hasJCart(const CoreHost&)
{
    return false;
}

int inputFamily(CoreHost& coreHost)
{
    if (!coreHost.gameLoaded || coreHost.megaLdLoaded)
        return 0;
    if (coreHost.picoProfile != 0)
        return kPicoFamily;
    const int hardware = systemHardware(coreHost);
    if (hardware == kUnknownHardware) {
        const QString suffix = gameSuffix(coreHost);
        if (suffix == QLatin1String("sms"))
            return 1;
        if (suffix == QLatin1String("gg"))
            return 2;
        return suffix == QLatin1String("sg") ? 3 : 0;
    }
    if (hardware >= 1 && hardware <= 3)
        return 3;
    if (hardware == 16 || hardware == 32 || hardware == 33)
        return 1;
    if (hardware == 64 || hardware == 65)
        return 2;
    return hardware == 130 ? kPicoFamily : 0;
}

qint32 picoPage(CoreHost& coreHost)
{
    if (!coreHost.gameLoaded || coreHost.picoProfile == 0 || !coreHost.coreApi.picoPage)
        return 0;
    CurrentCoreHostScope scope(&coreHost);
    return qint32(coreHost.coreApi.picoPage());
}

bool flushSaveRamIfDue(CoreHost&, qint64, QString* error)
{
    if (error)
        error->clear();
    return true;
}

bool hasDisc(const CoreHost& coreHost)
{
    return coreHost.gameLoaded && !coreHost.discs.isEmpty();
}

bool isCdTrayOpen(const CoreHost&)
{
    return false;
}

int currentDiscIndex(const CoreHost& coreHost)
{
    return hasDisc(coreHost) ? coreHost.discIndex : -1;
}

QStringList discNames(const CoreHost&)
{
    return {};
}

int debuggerPauseState(const CoreHost&)
{
    return 0;
}

} // namespace ConsoleQueries
