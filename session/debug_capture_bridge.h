#pragma once

class SessionRunLoop;

// The run loop's side of the memory and state inspectors: applies a pending
// memory write, then answers the latest inspection request.
class InspectionBridge {
public:
    explicit InspectionBridge(SessionRunLoop& loop)
        : m_loop(loop)
    {
    }

    void runInspectionRequests();

private:
    // Paused at a frame boundary, no rewind, movie, netplay, Hardcore or export.
    bool writesAllowed() const;
    void applyWrite();
    void answerRequest();

    SessionRunLoop& m_loop;
};
