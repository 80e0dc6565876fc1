#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

// Keeps the release of a game key back for a moment. X11 sends the
// auto-repeat of a held key as a release and a press with one time stamp;
// when the press is not yet queued beside the release, the toolkit cannot
// mark the pair as a repeat and the game would see the key up for a frame.
// A press of the same key with the release's time stamp within the hold
// cancels both; any other release goes on when its hold ends.
class KeyReleaseHold : public QObject {
    Q_OBJECT

public:
    explicit KeyReleaseHold(std::function<void(int key)> release, QObject* parent = nullptr);

    // 0 passes every release on at once.
    void setHoldMs(int milliseconds);
    int holdMs() const { return m_holdMs; }

    // True when the release is kept back; it goes on later through the
    // callback. A release without a time stamp is never kept back.
    bool holdRelease(int key, quint64 timestamp);
    // True when the press only continues the key's kept-back release: it goes
    // nowhere. A press of another moment first passes that release on.
    bool continuesHeldKey(int key, quint64 timestamp);
    // Forgets the kept-back releases: the keys were released another way.
    void clear();

private:
    struct Pending {
        quint64 timestamp = 0;
        qint64 dueMs = 0;
    };

    void releaseDue();
    void scheduleNext();

    const std::function<void(int)> m_release;
    QHash<int, Pending> m_pending;
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_holdMs = 0;
};
