#pragma once

#include "core/controller_types.h"
#include "recording/movie_input.h"
#include "session/block_queue.h"
#include "session/rewind_blob_arena.h"
#include "session/rewind_codec.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <deque>
#include <memory>

// One older state, compressed against the next newer one.
struct RewindEntry {
    // Its data lies in the history's arena, at stored.
    RewindBlob state;
    RewindArenaSpan stored;
    // Empty when noPicture is set.
    RewindBlob picture;
    QSize pictureSize {-1, -1};
    QSize nativeSize {-1, -1};
    double aspect = 4.0 / 3.0;
    // The input of the frame that produced this state.
    MovieInput frameRecord;
    quint64 noPicture = 0;
    bool tall = false;
};

// One input snapshot repeated over consecutive states.
struct InputRun {
    PortInputSnapshot snapshot {};
    quint64 count = 0;
};

// The script timeline an entry had, compressed against the next newer one.
struct TimelineDelta {
    RewindBlob blob;
    // Absolute index of the entry it belongs to.
    qint64 index = 0;
};

// How to redraw the picture of a state stored without one: load state, then
// run the earlier frame (when hasEarlier) and the target frame.
struct RewindReplayRecord {
    QByteArray state;
    MovieInput frame;
    MovieInput earlierFrame;
    quint64 hasEarlier = 0;
    // Tall video with only one earlier state available.
    bool singleFrame = false;
};

// The emulation thread's memory of the recent past. The newest state is kept
// whole; each older one is a delta against its successor. A byte budget,
// counted by allocated capacity, bounds everything held; the oldest entries
// go first; the compressed states count by their length, as they share the
// arena's chunks. Any failure while pushing or stepping back clears the
// history.
// Emulation thread only; no locks.
class RewindHistory {
public:
    static constexpr qint64 kDefaultBudget = 134217728;
    static constexpr qsizetype kTimelineLimit = 262144;
    static constexpr qint64 kEntryOverhead = 200;
    static constexpr qint64 kInputRunCost = 88;
    static constexpr qint64 kTimelineDeltaOverhead = 48;

    RewindHistory() = default;
    RewindHistory(const RewindHistory&) = delete;
    RewindHistory& operator=(const RewindHistory&) = delete;

    // States that can be returned to, the current one included; 0 when
    // nothing is held.
    quint64 count() const;
    // The entries + 1, less an oldest entry whose picture cannot be rebuilt.
    quint64 reachableCount() const;

    bool isEnabled() const { return m_enabled; }
    // A change clears the history first.
    void setEnabled(bool enabled);
    qint64 budget() const { return m_budget; }
    // Negative values become 0; a change trims at once.
    void setBudget(qint64 bytes);
    quint64 usedBytes() const { return m_used; }
    void clear();

    // Both pushes succeed without storing anything while disabled. False
    // (and the history cleared) when the state cannot be held.
    bool pushWithPicture(const QByteArray& state, const QImage& image, double aspect, const PortInputSnapshot* input,
                         const QByteArray& timeline);
    bool pushWithoutPicture(const QByteArray& state, double aspect, const MovieInput& frameRecord,
                            const PortInputSnapshot* input, bool tall, const QByteArray& timeline);

    // Goes back by up to steps states. The image is null when the target has
    // no stored picture; the replay record then says how to rebuild it.
    // Without a replay record such a target is refused and nothing changes.
    bool stepBack(QByteArray& state, QImage& image, double& aspect, qint64 steps, PortInputSnapshot* input = nullptr,
                  RewindReplayRecord* replay = nullptr, QByteArray* timeline = nullptr);

    qsizetype entryCount() const { return qsizetype(m_entries.size()); }
    qsizetype inputRunCount() const { return qsizetype(m_inputRuns.size()); }
    qsizetype timelineDeltaCount() const { return m_timelineDeltas ? qsizetype(m_timelineDeltas->size()) : 0; }

private:
    friend class RewindHistoryTestAccess;

    struct PushedState {
        const QByteArray& state;
        const QByteArray& picture;
        QSize pictureSize;
        QSize nativeSize;
        double aspect;
        const MovieInput& frameRecord;
        quint64 noPicture;
        bool tall;
    };

    bool push(const PushedState& pushed, const PortInputSnapshot* input, const QByteArray& timeline);
    bool archiveCurrent(const PushedState& pushed, const QByteArray& newTimeline, bool timelineChanged);
    void appendInput(const PortInputSnapshot& snapshot);
    void trim();
    void dropOldestEntry();
    bool popTimelineDelta(qint64 index);
    bool stepBackOnce();
    bool fillReplayRecord(RewindReplayRecord& replay) const;
    bool buildPicture(QImage& image) const;
    void dropTimelineDelta(bool newest);
    qint64 currentCapacity() const;
    qsizetype arenaChunkSize() const;
    static qint64 entryCost(const RewindEntry& entry);
    // Clears and returns false.
    bool fail();

    BlockQueue<RewindEntry> m_entries;
    RewindBlobArena m_stateBytes;
    std::deque<InputRun> m_inputRuns;
    std::unique_ptr<std::deque<TimelineDelta>> m_timelineDeltas;
    quint64 m_evictedCount = 0;
    QByteArray m_state;
    QByteArray m_picture;
    QByteArray m_timeline;
    MovieInput m_frameRecord;
    quint64 m_noPicture = 0;
    QSize m_pictureSize {-1, -1};
    QSize m_nativeSize {-1, -1};
    double m_aspect = 4.0 / 3.0;
    bool m_enabled = false;
    bool m_tall = false;
    qint64 m_budget = kDefaultBudget;
    quint64 m_used = 0;
};
