/*
 * Thin functions that pass each call to the matching virtual method of RbkSession, so the same
 * calls serve peer-to-peer, spectator and sync-test sessions. Most go through guarded, which
 * answers a null session with InvalidSession and turns an RbkException into its code. Close,
 * confirmed frame and user message check the pointer themselves and call without a catch. The
 * report hook needs no session, since it belongs to the calling thread.
 */
#include "lib/rbk/rbk.h"

namespace rbk {

namespace {

// Runs one session operation, turning a library failure into its code.
template <typename Operation>
int guarded(RbkSession* session, Operation operation)
{
    // Ends a null session here, so the reference given to the operation never comes from a null
    // pointer.
    if (!session)
        return InvalidSession;
    try {
        return operation(*session);
    } catch (const RbkException& failure) {
        // Other exception types, such as std::bad_alloc, are not caught and pass on to the caller.
        return failure.code();
    }
}

} // namespace

int rbkCloseSession(RbkSession* session)
{
    if (!session)
        return InvalidSession;
    // The virtual destructor runs the back-end's own cleanup. The caller's copy of the pointer
    // keeps its old value and must not be used or closed again.
    delete session;
    return Ok;
}

int rbkAddPlayer(RbkSession* session, const SessionPlayer* player, PlayerHandle* handle)
{
    return guarded(session, [&](RbkSession& s) { return s.AddPlayer(player, handle); });
}

int rbkIdle(RbkSession* session, int timeoutMs)
{
    return guarded(session, [&](RbkSession& s) { return s.Idle(timeoutMs); });
}

int rbkAddLocalInput(RbkSession* session, PlayerHandle player, const void* values, int size)
{
    return guarded(session, [&](RbkSession& s) { return s.AddLocalInput(player, values, size); });
}

int rbkSynchronizeInput(RbkSession* session, void* values, int size, int* disconnectFlags)
{
    return guarded(session, [&](RbkSession& s) { return s.SynchronizeInput(values, size, disconnectFlags); });
}

int rbkAdvanceFrame(RbkSession* session)
{
    return guarded(session, [](RbkSession& s) { return s.AdvanceFrame(); });
}

int rbkDisconnectPlayer(RbkSession* session, PlayerHandle player)
{
    return guarded(session, [&](RbkSession& s) { return s.DisconnectPlayer(player); });
}

int rbkGetNetworkStats(RbkSession* session, PlayerHandle player, NetworkStats* stats)
{
    // The method takes these two arguments in the reverse order.
    return guarded(session, [&](RbkSession& s) { return s.GetNetworkStats(stats, player); });
}

int rbkGetConfirmedFrame(RbkSession* session, int* frame)
{
    if (!session)
        return InvalidSession;
    if (!frame)
        return InvalidRequest;
    return session->GetConfirmedFrame(frame);
}

int rbkSetFrameDelay(RbkSession* session, PlayerHandle player, int frames)
{
    return guarded(session, [&](RbkSession& s) { return s.SetFrameDelay(player, frames); });
}

int rbkSetDisconnectTimeout(RbkSession* session, int timeoutMs)
{
    return guarded(session, [&](RbkSession& s) { return s.SetDisconnectTimeout(timeoutMs); });
}

int rbkSetDisconnectNotifyStart(RbkSession* session, int timeoutMs)
{
    return guarded(session, [&](RbkSession& s) { return s.SetDisconnectNotifyStart(timeoutMs); });
}

int rbkSendUserMessage(RbkSession* session, const void* data, int size, bool relayToSpectators)
{
    if (!session)
        return InvalidSession;
    return session->SendUserMessage(data, size, relayToSpectators);
}

int rbkGetConfirmedFrameBound(RbkSession* session, ConfirmedFrameBound* bound)
{
    // A null session goes on to guarded, so with both pointers null the result is InvalidSession.
    if (session && !bound)
        return InvalidRequest;
    return guarded(session, [&](RbkSession& s) { return s.GetConfirmedFrameBound(bound); });
}

void rbkSetReportHook(ReportHook hook, void* user)
{
    setReportHook(hook, user);
}

} // namespace rbk
