#pragma once

#include <memory>

// The run loop's rollback session: idle until a network mode starts one.
class RollbackSession {
public:
    static std::unique_ptr<RollbackSession> create();

    RollbackSession(const RollbackSession&) = delete;
    RollbackSession& operator=(const RollbackSession&) = delete;

    // Closes a running rollback session and starts from a fresh state.
    void reset();
    // Keeps or stops keeping the video frames for rewind entries and
    // previews; a change drops the stored frames.
    void setRewindCapture(bool on);

    bool isStarted() const { return m_started; }

private:
    RollbackSession() = default;

    bool m_started = false;
    bool m_rewindCapture = false;
};
