/*
 * Builds the three kinds of session. Each start function checks its arguments, then gives start a
 * lambda that constructs the back-end; the caller's pointer is written only after construction has
 * succeeded. From then on the session belongs to the caller, who ends it with rbkCloseSession.
 */
#include "lib/rbk/backends/peer_to_peer_backend.h"
#include "lib/rbk/backends/viewer_backend.h"
#include "lib/rbk/backends/sync_test_backend.h"
#include "lib/rbk/rbk.h"

#include <memory>

namespace rbk {

namespace {

bool validPeerArguments(RbkSession** session, const SessionCallbacks* callbacks, int playerCount, int inputSize,
    int verificationSize)
{
    // Both factors are bounded before they are multiplied, so the product cannot overflow. It can
    // be the tighter limit: 32 players may have 7 input bytes each (224), and 39 bytes each allow
    // 5 players (195) but not 6 (234). As unsigned, a negative verification size becomes huge and
    // fails the same comparison.
    return session && callbacks && playerCount >= 1 && playerCount <= kMaxPlayers && inputSize >= 1
        && inputSize <= kMaxInputSizePerPlayer && playerCount * inputSize <= kMaxInputBytes
        && static_cast<unsigned>(verificationSize) <= static_cast<unsigned>(kMaxVerificationBytes);
}

// Builds a back-end; a failure while building leaves nothing behind and out unchanged.
template <typename Build>
int start(RbkSession** session, Build build)
{
    try {
        std::unique_ptr<RbkSession> created = build();
        *session = created.release();
        return Ok;
    } catch (const RbkException& failure) {
        return failure.code();
    }
}

} // namespace

int rbkStartPeerSession(RbkSession** session, const SessionCallbacks* callbacks, const char* gameName,
    int playerCount, int inputSize, uint16_t localPort, const void* verification, int verificationSize)
{
    // A null verification pointer is accepted when its size is 0.
    if (!validPeerArguments(session, callbacks, playerCount, inputSize, verificationSize)
        || (verificationSize > 0 && !verification))
        return InvalidRequest;
    // Capturing by reference works because start runs the lambda before it returns, while the
    // parameters still exist.
    return start(session, [&] {
        return std::make_unique<Peer2PeerBackend>(*callbacks, gameName, localPort, playerCount, inputSize,
            verification, verificationSize);
    });
}

int rbkStartSpectating(RbkSession** session, const SessionCallbacks* callbacks, const char* gameName,
    int playerCount, int inputSize, uint16_t localPort, const char* hostAddress, uint16_t hostPort,
    const void* verification, int verificationSize)
{
    // The host address is only tested for null here; its text is not examined.
    if (!validPeerArguments(session, callbacks, playerCount, inputSize, verificationSize) || !hostAddress
        || (verificationSize > 0 && !verification))
        return InvalidRequest;
    return start(session, [&] {
        return std::make_unique<SpectatorBackend>(*callbacks, gameName, localPort, playerCount, inputSize,
            hostAddress, hostPort, verification, verificationSize);
    });
}

int rbkStartSyncTest(RbkSession** session, const SessionCallbacks* callbacks, const char* gameName,
    int playerCount, int, int checkDistance)
{
    // The input size parameter is unnamed because the sync test back-end is not given one.
    if (!session || !callbacks)
        return InvalidRequest;
    return start(session, [&] {
        return std::make_unique<SyncTestBackend>(*callbacks, gameName, playerCount, checkDistance);
    });
}

} // namespace rbk
