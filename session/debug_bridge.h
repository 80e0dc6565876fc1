#pragma once

#include "debug/debugger_types.h"

#include <QString>

#include <deque>

class SessionRunLoop;

// The run loop's side of the CPU debugger window: executes its commands
// once per pass and publishes the debugger's view. For now the commands
// are the window shown and hidden and the link cable switch; every other
// kind is answered with a fresh view.
class DebugBridge {
public:
    explicit DebugBridge(SessionRunLoop& loop)
        : m_loop(loop)
    {
    }

    void runDebuggerCommands();
    // Builds the view and hands it to the GUI; a non-empty notice goes with it.
    void publishDebuggerSnapshot(const QString& notice);
    // Tells the GUI when the game is gone (a late failure may have closed it).
    void publishGameState();

private:
    void execute(const DebuggerCommand& command);
    void switchLinkCable(bool on);
    // Hardcore, netplay or a video export: the debugger may not act.
    bool blocked() const;

    SessionRunLoop& m_loop;
    std::deque<DebuggerCommand> m_batch;
};
