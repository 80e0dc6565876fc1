#pragma once

#include "lib/rbk/rbk_types.h"

namespace rbk {

// Hands an event with its three data words to the game, when it takes events.
inline void raiseSessionEvent(const SessionCallbacks& callbacks, int code, int a, int b, int c)
{
    SessionEvent event;
    event.code = code;
    event.data[0] = a;
    event.data[1] = b;
    event.data[2] = c;
    if (callbacks.onEvent)
        callbacks.onEvent(&event);
}

// One rollback session: a peer-to-peer, spectator or sync-test back-end.
// Operations that a back-end does not offer keep the defaults below.
class RbkSession {
public:
    virtual ~RbkSession() = default;

    virtual int Idle(int timeoutMs) = 0;
    virtual int AddPlayer(const SessionPlayer* player, PlayerHandle* handle) = 0;
    virtual int AddLocalInput(PlayerHandle player, const void* values, int size) = 0;
    virtual int SynchronizeInput(void* values, int size, int* disconnectFlags) = 0;
    virtual int AdvanceFrame() = 0;
    virtual int DisconnectPlayer(PlayerHandle) { return Ok; }
    virtual int GetNetworkStats(NetworkStats*, PlayerHandle) { return Ok; }
    virtual int GetConfirmedFrame(int*) { return Unsupported; }
    virtual int SetFrameDelay(PlayerHandle, int) { return Unsupported; }
    virtual int SetDisconnectTimeout(int) { return Unsupported; }
    virtual int SetDisconnectNotifyStart(int) { return Unsupported; }
    virtual int SendUserMessage(const void*, int, bool) { return Unsupported; }
    virtual int GetConfirmedFrameBound(ConfirmedFrameBound*) { return Unsupported; }

protected:
    RbkSession() = default;
    RbkSession(const RbkSession&) = delete;
    RbkSession& operator=(const RbkSession&) = delete;
};

} // namespace rbk
