/*
 * Reports refused attempts to create or join a session on stderr and in the lobby, ending a join
 * that has not connected yet.
 */
#include "netplay/netplay_controller.h"

#include "netplay/netplay_lobby.h"
#include "netplay/request_refusals.h"

#include <cstdio>

void NetplayController::refuseCreate(const QString& reason, bool portAtFault)
{
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    lobby->refuseCreate(reason, portAtFault);
}

void NetplayController::refuseJoin(const QString& reason, const QString& invite, const QString& password)
{
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    lobby->refuseJoin(reason, invite, password);
}

bool NetplayController::endJoinBeforeConnected(const QString& reason)
{
    if (!active || hosting || joinConnected)
        return false;
    // Copied before leaveSession, so the lobby gets back what was typed whatever leaving does to
    // these fields.
    const QString invite = typedInvite.text();
    const QString given = typedPassword.text();
    leaveSession();
    refuseJoin(reason, invite, given);
    return true;
}
