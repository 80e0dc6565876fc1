#pragma once

#include <QByteArray>

#include <array>
#include <functional>

class RollbackMachine;

// Achievement memory snapshots of the last ten frames run, handed out once
// every peer has confirmed them: frames whose snapshot was overwritten (a
// rollback longer than the ring) come with an empty one.
class RollbackConfirmedFrames {
public:
    static constexpr int kRingSize = 10;

    bool tracking() const { return m_tracking; }
    // A change forgets the ring; frames from currentFrame on are tracked.
    void setTracking(bool on, int currentFrame);
    // Snapshots frame f of the console unless it is confirmed already.
    void snapshot(int frame, RollbackMachine& machine);
    // Calls back for each frame after the last one handed out, up to last.
    void deliverUpTo(int last, const std::function<void(const QByteArray&)>& callback);

    int lastConfirmedFrame() const { return m_lastConfirmed; }

private:
    struct Entry {
        QByteArray snapshot;
        int frame = -1;
    };
    void forgetRing();

    bool m_tracking = false;
    std::array<Entry, kRingSize> m_ring;
    int m_lastConfirmed = -1;
};
