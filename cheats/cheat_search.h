#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// One candidate of the RAM search: its offset in the searched memory, its
// value at the previous step and now.
struct CheatSearchRow {
    quint32 offset = 0;
    quint32 previous = 0;
    quint32 value = 0;
};

// The RAM search of the cheats dialog: snapshots of the game memory and the
// candidates that survived the searches so far. Lives on the emulation
// thread; a game change starts it afresh. The comparisons are not built yet:
// every step is refused and no candidate is kept.
class CheatSearch {
public:
    // Drops both snapshots and all candidates.
    void reset() { m_candidateCount = 0; }

    // One step over the memory; false with the reason, the candidates
    // unchanged.
    bool search(const QByteArray& memory, quint32 base, bool bigEndian, int width, int comparison, quint32 value,
                bool restart, QString* error);
    // The first candidates, at most limit of them.
    QList<CheatSearchRow> results(int limit) const;

    qint64 candidateCount() const { return m_candidateCount; }

private:
    qint64 m_candidateCount = 0;
};
