#pragma once

#include "debug/debugger_types.h"

#include <QString>

#include <deque>

class SessionRunLoop;
struct SessionCommand;

// The run loop's side of the CPU debugger window: executes its commands
// once per pass, publishes the debugger's view, and runs on a frame that
// the debugger stopped mid-way once it lets it go.
class DebugBridge {
public:
    explicit DebugBridge(SessionRunLoop& loop)
        : m_loop(loop)
    {
    }

    void runDebuggerCommands();
    // A TAS view-window request, the only TAS command served while a frame
    // stays stopped.
    static bool isTasViewRequest(const SessionCommand& command);
    // A suspended frame is run out (and finished) before session commands
    // that change the machine (TAS commands but view requests among them),
    // and before rewinding or stepping back.
    void abandonBeforeCommands(const std::deque<SessionCommand>& batch);
    // Resumes a suspended frame the debugger released; true while a frame
    // stays suspended (the pass then runs no frame of its own).
    bool runSuspendedFrame();
    // Paused with a stop request pending: one frame is run to reach it.
    void requestPendingStop();
    // The frame stopped inside: the session pauses and shows the stop.
    void onDebuggerStop();
    // Hardcore, netplay or a video export ends debugging.
    void applyRestrictions();
    // Runs out a suspended frame with stops disabled and finishes it.
    void abandonSuspendedFrame();
    // Builds the view and hands it to the GUI; a non-empty notice goes with it.
    void publishDebuggerSnapshot(const QString& notice);
    // Tells the GUI when the game is gone (a late failure may have closed it).
    void publishGameState();

private:
    void execute(const DebuggerCommand& command);
    void applyToDebugger(const DebuggerCommand& command);
    void stopDebugging(const QString& notice);
    void setPaused(bool on);
    void switchLinkCable(bool on);
    // Kinds 2-6 with a TAS project open: the editor plays first; false
    // (with the TAS error published) when it refuses.
    bool startTasPlayback();
    // A paused editor follows a frame the debugger stopped.
    void pauseTasPlayback();
    // Hardcore, netplay or a video export: the debugger may not act.
    bool blocked() const;

    SessionRunLoop& m_loop;
    std::deque<DebuggerCommand> m_batch;
    // The answer to the last sequenced breakpoint command, whatever
    // refused it: the window waits for this sequence.
    struct BreakpointReply {
        quint64 sequence = 0;
        bool applied = false;
        QString text;
    };
    BreakpointReply m_reply;
};
