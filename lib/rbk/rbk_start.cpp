#include "lib/rbk/rbk.h"

namespace rbk {

namespace {

bool validPeerArguments(RbkSession** session, const SessionCallbacks* callbacks, int playerCount, int inputSize,
    int verificationSize)
{
    return session && callbacks && playerCount >= 1 && playerCount <= kMaxPlayers && inputSize >= 1
        && inputSize <= kMaxInputSizePerPlayer && playerCount * inputSize <= kMaxInputBytes
        && static_cast<unsigned>(verificationSize) <= static_cast<unsigned>(kMaxVerificationBytes);
}

} // namespace

// The back-ends are not linked in yet: the start entry points check their
// arguments and refuse.
int rbkStartPeerSession(RbkSession** session, const SessionCallbacks* callbacks, const char*, int playerCount,
    int inputSize, uint16_t, const void*, int verificationSize)
{
    if (!validPeerArguments(session, callbacks, playerCount, inputSize, verificationSize))
        return InvalidRequest;
    return Unsupported;
}

int rbkStartSpectating(RbkSession** session, const SessionCallbacks* callbacks, const char*, int playerCount,
    int inputSize, uint16_t, const char* hostAddress, uint16_t, const void*, int verificationSize)
{
    if (!validPeerArguments(session, callbacks, playerCount, inputSize, verificationSize) || !hostAddress)
        return InvalidRequest;
    return Unsupported;
}

int rbkStartSyncTest(RbkSession**, const SessionCallbacks*, const char*, int, int, int)
{
    return Unsupported;
}

} // namespace rbk
