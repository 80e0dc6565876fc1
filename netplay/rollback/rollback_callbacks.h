#pragma once

#include "lib/rbk/rbk_types.h"

#include <cstdint>

class RollbackSession;
struct StatePoolSlot;

// What the rollback library calls while a RollbackSession drives it: the
// session callbacks, which work on the thread's current session, and the
// transport hooks, which get the session as their user pointer. A callback
// that cannot do its job throws std::runtime_error; the session keeps the
// text as its failure.
class RollbackCallbacks {
public:
    static rbk::SessionCallbacks callbacks();
    static rbk::TransportHooks transportHooks(RollbackSession& session);

    static bool beginGame(const char* gameName);
    static bool saveGameState(uint8_t** buffer, int* length, int* checksum, int frame);
    static bool loadGameState(const uint8_t* buffer, int length);
    static bool logGameState(const char* fileName, const uint8_t* buffer, int length);
    static void freeBuffer(void* buffer);
    static bool advanceFrame(int flags);
    static bool onEvent(rbk::SessionEvent* event);
    static int sendDatagram(void* user, uint32_t address, uint16_t port, const char* data, int size);
    static int receiveDatagram(void* user, uint32_t* address, uint16_t* port, char* buffer, int capacity);

    // The session whose library call runs on this thread; null outside one.
    static RollbackSession* current();

private:
    static void keepPreview(RollbackSession& session, int frame, StatePoolSlot& slot);
};

// Makes a session current for the library's callbacks and restores the
// previous one on every exit, exceptions included.
class CurrentRollbackSessionScope {
public:
    explicit CurrentRollbackSessionScope(RollbackSession* session);
    ~CurrentRollbackSessionScope();

    CurrentRollbackSessionScope(const CurrentRollbackSessionScope&) = delete;
    CurrentRollbackSessionScope& operator=(const CurrentRollbackSessionScope&) = delete;

private:
    RollbackSession* m_saved;
};
