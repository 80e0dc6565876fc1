#pragma once

#include <QString>

class SessionRunLoop;

// The run loop's connection to the script host: it publishes what scripts
// produce to the GUI and stops them when the game or hardware no longer fits.
class ScriptBridge {
public:
    explicit ScriptBridge(SessionRunLoop& loop);

    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    // Hands the scripts' messages, annotations and panel state to the GUI.
    void publish();
    // Stops all scripts with the reason and tells the GUI that the scripts
    // context changed.
    void stopScripts(const QString& reason);
    // Stops all scripts because the game or the hardware changed.
    void stopForChangedGame();
    // The same, when scripts run and the hardware they began on has changed.
    void stopIfHardwareChanged();
    // The events the scripts' handlers run on (3 is a rewind, 4 a draw only).
    static constexpr int kResetEvent = 1;
    static constexpr int kLoadStateEvent = 2;

    // Runs the scripts' handlers of an event; with publishFrame their drawing
    // goes out with the frame.
    void notifyEvent(int event, bool publishFrame = true);

private:
    SessionRunLoop& m_loop;
};
