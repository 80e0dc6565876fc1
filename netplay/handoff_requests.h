#pragma once

#include <QHash>
#include <QList>

// The participants' requests for a snapshot hand-off ("resync", a content
// match): a participant is served at most once in a quiet window; one early
// repeat waits for the window's end, further ones are refused, and past a
// few refusals within one window the participant is to be cut off. So
// nobody keeps the host's game in hand-off.
class HandOffRequests {
public:
    enum class Verdict { Serve, Later, Refuse, CutOff };

    static constexpr qint64 quietMs = 5000;
    static constexpr int refusalLimit = 3;

    Verdict ask(quint64 peerId, qint64 now);
    // The waiting requests whose window has passed, now served.
    QList<quint64> due(qint64 now);
    void forget(quint64 peerId);
    void clear();

private:
    struct Entry {
        qint64 servedAt = 0;
        bool waiting = false;
        int refusals = 0;
    };
    QHash<quint64, Entry> m_entries;
};
