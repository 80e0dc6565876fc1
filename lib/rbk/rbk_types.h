#pragma once

#include <cstdint>

// The records that cross the rollback library's surface: players, events,
// statistics, callbacks, result codes and the datagram transport hooks.
namespace rbk {

constexpr int kMaxPlayers = 32;
constexpr int kMaxSpectators = 32;
constexpr int kMaxInputBytes = 224;
constexpr int kMaxInputSizePerPlayer = 39;
constexpr int kMaxVerificationBytes = 256;
constexpr int kMaxUserMessageBytes = 512;
// The largest input delay, in frames, that SetFrameDelay takes.
constexpr int kMaxFrameDelay = 4;
constexpr int kSpectatorHandleBase = 1000;

enum ResultCode : int {
    Ok = 0,
    GeneralFailure = -1,
    InvalidSession = 1,
    InvalidPlayerHandle = 2,
    PlayerOutOfRange = 3,
    PredictionThreshold = 4,
    Unsupported = 5,
    NotSynchronized = 6,
    InRollback = 7,
    PlayerDisconnected = 9,
    TooManySpectators = 10,
    InvalidRequest = 11,
    InputSizeMismatch = 12,
    TransportFailure = 13,
    VerificationFailed = 14,
};

enum PlayerKind : int {
    LocalPlayer = 0,
    RemotePlayer = 1,
    SpectatorPlayer = 2,
};

// A player's handle is its player number (1..count); a spectator's is
// kSpectatorHandleBase plus its index in the order of adding. The sync test
// hands out the player number minus 1.
using PlayerHandle = int;

// Whose input or view the confirmed frame waits for (player, 0 when none),
// and the player whose input that one lacks (lacking, 0 when none): the
// input its view lacks, or, where its own input is missing, the player its
// newest words hold the oldest frame of; lackingFrame is the first frame it
// lacks.
struct ConfirmedFrameBound {
    PlayerHandle player = 0;
    PlayerHandle lacking = 0;
    int lackingFrame = -1;
};

struct SessionPlayer {
    int size = sizeof(SessionPlayer); // not read
    int kind = LocalPlayer;
    int playerNumber = 0;             // 1-based, players only
    char address[32] {};              // dotted-decimal IPv4, zero-terminated
    uint16_t port = 0;                // host order
};

enum EventCode : int {
    EventConnectedToPeer = 1000,       // handle
    EventSynchronizingWithPeer = 1001, // handle, round trips done, round trips needed
    EventSynchronizedWithPeer = 1002,  // handle
    EventRunning = 1003,               // none
    EventDisconnectedFromPeer = 1004,  // handle
    EventTimeSync = 1005,              // frames to wait
    EventConnectionInterrupted = 1006, // handle, ms left until the disconnect
    EventConnectionResumed = 1007,     // handle
};

struct SessionEvent {
    int code = 0;
    int data[3] {};
};

struct NetworkStats {
    int sendQueueLength = 0;
    int receiveQueueLength = 0;
    int ping = 0;
    int kbpsSent = 0;
    int pingSamples = 0;
    int msSinceLastQuality = 0;
    int localFrameAdvantage = 0;
    int remoteFrameAdvantage = 0;
    int unconfirmedFrames = 0;
};

// Called on the thread that drives the session, from inside an entry point.
// The record is copied when a session starts.
struct SessionCallbacks {
    bool (*beginGame)(const char* gameName) = nullptr;
    // The callee allocates the buffer; freeBuffer releases it.
    bool (*saveGameState)(uint8_t** buffer, int* length, int* checksum, int frame) = nullptr;
    bool (*loadGameState)(const uint8_t* buffer, int length) = nullptr;
    bool (*logGameState)(const char* fileName, const uint8_t* buffer, int length) = nullptr;
    void (*freeBuffer)(void* buffer) = nullptr;
    // Runs one frame: SynchronizeInput, emulate, AdvanceFrame. Flags are 0.
    bool (*advanceFrame)(int flags) = nullptr;
    bool (*onEvent)(SessionEvent* event) = nullptr;
    // May be null: user messages are then dropped.
    void (*onUserMessage)(const void* data, int size) = nullptr;
};

// Either both functions are set or neither. Addresses and ports are in host
// order. send returns the bytes sent or a negative value; receive returns the
// bytes received, 0 or a negative value when nothing is waiting.
struct TransportHooks {
    void* user = nullptr;
    int (*send)(void* user, uint32_t address, uint16_t port, const char* data, int size) = nullptr;
    int (*receive)(void* user, uint32_t* address, uint16_t* port, char* buffer, int capacity) = nullptr;
};

// Receives the text of a broken internal invariant ("Assertion: %s @ %s:%d").
using ReportHook = void (*)(void* user, const char* text);

} // namespace rbk
