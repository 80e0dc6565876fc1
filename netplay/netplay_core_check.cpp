#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "netplay/netplay_session_link.h"

#include <cstdio>

void NetplayController::tellCoreLacksNetworkState()
{
    const QString text = translateText(QStringLiteral("Загруженное ядро не поддерживает онлайн-игру."));
    std::fprintf(stderr, "%s\n", qPrintable(text));
    emit notice(text);
    warn(text);
}

// The session would wait for a snapshot the core cannot give: it ends before
// anyone waits on it, and leaving closes the lobby.
bool NetplayController::endHostingOnCoreWithoutNetworkState()
{
    if (!active || !hosting || !session->coreLacksNetworkState())
        return false;
    leaveSession();
    tellCoreLacksNetworkState();
    return true;
}
