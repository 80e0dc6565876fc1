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
    // Runs the scripts' handlers of an event (1 reset, 2 state load, 3
    // rewind, 4 draw only); with publishFrame their drawing goes out with
    // the frame.
    void notifyEvent(int event, bool publishFrame = true);

private:
    SessionRunLoop& m_loop;
};
