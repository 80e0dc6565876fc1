#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <vector>

// One result of the RAM search: its address, its value at the step before
// (the value itself right after a new search) and now.
struct CheatSearchRow {
    quint32 address = 0;
    quint32 previous = 0;
    quint32 value = 0;
};

// The RAM search: a copy of the game memory per step and the offsets that
// still match. A new search keeps every offset, or those holding a value; a
// filter step compares the remaining offsets with the copy before it. Lives
// on the emulation thread; a game change starts it afresh.
class CheatSearch {
public:
    enum Comparison {
        Equal = 0,
        Changed = 1,
        Unchanged = 2,
        Increased = 3,
        Decreased = 4,
        Unknown = 5,
    };

    // The largest memory a step takes.
    static constexpr qsizetype kMaxMemoryBytes = 1024 * 1024;

    // Drops both copies and all candidates; the search is inactive again.
    void reset();

    // One step over the memory; false with the reason and the state
    // unchanged.
    bool search(const QByteArray& memory, quint32 base, bool bigEndian, int width, int comparison, quint32 value,
                bool restart, QString* error);
    // The first candidates, at most maxRows of them; none while inactive.
    QList<CheatSearchRow> results(int maxRows) const;

    qsizetype candidateCount() const { return qsizetype(m_candidates.size()); }
    bool isActive() const { return m_active; }

    // The unsigned value of width bytes at offset; 0 for a width below 1.
    static quint32 readValue(const QByteArray& bytes, quint32 offset, bool bigEndian, int width);

private:
    QString refusal(const QByteArray& memory, quint32 base, bool bigEndian, int width, int comparison, quint32 value,
                    bool restart) const;
    void newSearch(const QByteArray& memory, quint32 base, bool bigEndian, int width, int comparison, quint32 value);
    void filter(const QByteArray& memory, int comparison, quint32 value);

    QByteArray m_current;
    QByteArray m_previous;
    std::vector<quint32> m_candidates;
    quint32 m_base = 0;
    bool m_bigEndian = false;
    int m_width = 0;
    bool m_active = false;
};
