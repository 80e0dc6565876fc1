#pragma once

#include "lib/rbk/rbk_exception.h"
#include "lib/rbk/rbk_session.h"
#include "lib/rbk/rbk_types.h"

// The rollback library's entry points. Each returns a ResultCode; all but
// rbkGetConfirmedFrame, rbkSendUserMessage and rbkCloseSession turn an
// RbkException raised inside into its code.
namespace rbk {

int rbkStartPeerSession(RbkSession** session, const SessionCallbacks* callbacks, const char* gameName,
    int playerCount, int inputSize, uint16_t localPort, const void* verification, int verificationSize);
int rbkStartSpectating(RbkSession** session, const SessionCallbacks* callbacks, const char* gameName,
    int playerCount, int inputSize, uint16_t localPort, const char* hostAddress, uint16_t hostPort,
    const void* verification, int verificationSize);
int rbkStartSyncTest(RbkSession** session, const SessionCallbacks* callbacks, const char* gameName,
    int playerCount, int inputSize, int checkDistance);
int rbkCloseSession(RbkSession* session);

int rbkAddPlayer(RbkSession* session, const SessionPlayer* player, PlayerHandle* handle);
int rbkIdle(RbkSession* session, int timeoutMs);
int rbkAddLocalInput(RbkSession* session, PlayerHandle player, const void* values, int size);
int rbkSynchronizeInput(RbkSession* session, void* values, int size, int* disconnectFlags);
int rbkAdvanceFrame(RbkSession* session);
int rbkDisconnectPlayer(RbkSession* session, PlayerHandle player);
int rbkGetNetworkStats(RbkSession* session, PlayerHandle player, NetworkStats* stats);
int rbkGetConfirmedFrame(RbkSession* session, int* frame);
int rbkSetFrameDelay(RbkSession* session, PlayerHandle player, int frames);
int rbkSetDisconnectTimeout(RbkSession* session, int timeoutMs);
int rbkSetDisconnectNotifyStart(RbkSession* session, int timeoutMs);
int rbkSendUserMessage(RbkSession* session, const void* data, int size, bool relayToSpectators);
// The remote player whose input or view the confirmed frame waits for: the
// one whose input this side has received least far, while any remote input
// up to this side's own frame is missing; else, with three players or more,
// the one whose view of a player's input is oldest, when that is older than
// every input this side holds; 0 when none (every remote player cut off, or
// nothing holds it back). With that player, the one whose input it lacks
// (ConfirmedFrameBound).
int rbkGetConfirmedFrameBound(RbkSession* session, ConfirmedFrameBound* bound);

// Copies the hooks into the calling thread's slot (null clears it); a start
// entry point reads the slot once.
void rbkSetTransportHooks(const TransportHooks* hooks);
// Installs the calling thread's report hook for broken invariants; null
// restores the default stderr line "RBK Assertion Failed: <text>".
void rbkSetReportHook(ReportHook hook, void* user);

} // namespace rbk
