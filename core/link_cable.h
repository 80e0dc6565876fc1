#pragma once

#include "core/abi/vcore_abi.h"
#include "platform/cooperative_thread.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <exception>
#include <memory>

class CoreHost;

// The cable between a primary console and its peer while both are linked:
// one cooperative thread per console, and the scheduler that runs both
// through each frame in lock-step by the link times their cores report.
// Created by connect once the peer runs the game; held by the primary as its
// link context. Everything runs on the emulation thread.
class LinkCable {
public:
    static constexpr quint32 kNoDeadline = 0xFFFFFFFFu;
    static constexpr quint64 kMaxGameGearStateSize = 4096;

    // Creates the peer, loads the game into it and links the pair; true
    // when there is nothing to do. On false no peer or context is left.
    static bool connect(CoreHost& primary, QString* error);
    // The checks of connect that need no peer: hardware, entry points and
    // the sibling module with the same file digest. Run before a power
    // cycle, so that a refused switch keeps the running game.
    static bool precheck(CoreHost& primary, QString* error);
    // Removes the peer and the context; harmless when there is none.
    static void disconnect(CoreHost& primary);
    // Whether the loaded hardware can be linked.
    static bool supported(CoreHost& console);

    // The peer's save RAM and RTC (memories 0 and 1) across a power cycle:
    // kept before the peer goes, written into the new peer where the sizes
    // still agree.
    using BatteryCopy = std::array<QByteArray, 2>;
    static BatteryCopy keepPeerBatteryMemories(CoreHost& primary);
    static void restorePeerBatteryMemories(CoreHost& primary, const BatteryCopy& copy);

    ~LinkCable();
    LinkCable(const LinkCable&) = delete;
    LinkCable& operator=(const LinkCable&) = delete;

    // One frame of both consoles; console 2 keeps no audio. An exception of
    // either frame is rethrown once both consoles have finished the frame.
    void runFrame(bool renderVideo, bool renderAudio);
    // Hands each core the other's port; a Game Gear primary first runs one
    // frame alone.
    void connectPorts(bool withGameGearFrame);
    // Both cores' ports with three nulls.
    void disconnectPorts();

    quint64 gameGearStateSize() const { return m_gameGearStateSize; }
    // Switches into a console thread since the cable was connected.
    quint64 consoleSwitches() const { return m_consoleSwitches; }
    CoreHost& console(int index) const { return *m_consoles[size_t(index)]; }

private:
    struct Endpoint {
        LinkCable* link;
        quint32 index;
    };

    LinkCable(CoreHost& primary, CoreHost& peer, quint64 gameGearStateSize);
    static bool checkBeforePeer(CoreHost& primary, quint64* gameGearStateSize, QString* peerPath, QString* error);
    static void copyGameRecord(const CoreHost& primary, CoreHost& peer);
    static void copyBatteryMemories(CoreHost& primary, CoreHost& peer);
    bool createThreads();
    void runConsole(int index, quint32 deadline);
    void finishAfterError();

    static void consoleMain(void* endpoint);
    static void syncCallback(void* endpoint, uint32_t linkTime);

    std::array<Endpoint, 2> m_endpoints;
    std::array<CoreHost*, 2> m_consoles;
    vc::platform::CooperativeThread* m_scheduler = nullptr;
    std::array<std::unique_ptr<vc::platform::CooperativeThread>, 2> m_threads;
    quint64 m_gameGearStateSize = 0;
    std::array<quint32, 2> m_linkTimes {0, 0};
    std::array<bool, 2> m_frameDone {true, true};
    std::exception_ptr m_pendingError;
    quint64 m_consoleSwitches = 0;
};
