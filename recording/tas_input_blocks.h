/*
 * Holds input as runs packed into blocks, which snapshots share through reference counting. A
 * SnapshotBuilder fills a block while it is open, and once closed into its list the block is
 * const, so an edit copies only the blocks around it. Undo entries, variants and frozen copies are
 * therefore mostly pointers to the same blocks. Blocks and finished snapshots charge a common
 * counter and release it on destruction, which counts a shared block once.
 */
#pragma once

// The editor's private records, shared by the editor and its project file.
#include "recording/tas_input_editor.h"

#include <QJsonObject>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace tas_input {

// Atomic because the last owner of a block may be a frozen copy released on another thread than
// the editor's.
struct Accounting {
    std::atomic<qint64> bytes {0};
};

struct Block {
    explicit Block(std::shared_ptr<Accounting> counter);
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    quint64 firstRun(quint64 runIndex) const;

    // Shared ownership keeps the counter alive for blocks that outlast the editor state that made
    // them.
    std::shared_ptr<Accounting> accounting;
    std::array<TasInputRun, TasInputEditor::blockRuns> runs {};
    quint64 runCount = 0;
    quint64 frameCount = 0;
};

struct BlockRef {
    std::shared_ptr<const Block> block;
    // Frame after the block's last one, counted from the start of the snapshot. It is kept here
    // because a shared block can lie at different positions in different snapshots.
    quint64 end = 0;
};

struct Snapshot {
    explicit Snapshot(std::shared_ptr<Accounting> counter);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Fills the end frames and totals and charges the counted bytes.
    void finish();
    // Index of the block holding frame (frame < frameCount).
    size_t blockAt(quint64 frame) const;
    quint64 blockStart(size_t index) const;

    std::shared_ptr<Accounting> accounting;
    std::vector<BlockRef> blocks;
    quint64 frameCount = 0;
    quint64 runCount = 0;
    // What finish() charged, and so exactly what the destructor gives back; 0 if finish() was not
    // called.
    qint64 counted = 0;
    std::vector<TasMark> marks;
};

using SnapshotPtr = std::shared_ptr<const Snapshot>;

// Counted bytes of a snapshot's block list and markers.
qint64 countedBytes(const Snapshot& snapshot);
// 11,328 per block reference plus the counted bytes.
qint64 snapshotSize(const Snapshot& snapshot);

// Visits the runs of [first, first + count), each cut to the range; stops when
// visit returns false.
template <typename Visit>
void forEachRun(const Snapshot& snapshot, quint64 first, quint64 count, Visit&& visit)
{
    if (count == 0 || first >= snapshot.frameCount)
        return;
    const quint64 last = first + count;
    size_t index = snapshot.blockAt(first);
    quint64 frame = first;
    for (; index < snapshot.blocks.size() && frame < last; ++index) {
        const Block& block = *snapshot.blocks[index].block;
        quint64 runStart = snapshot.blockStart(index);
        for (quint64 r = 0; r < block.runCount && frame < last; ++r) {
            const TasInputRun& run = block.runs[r];
            const quint64 runEnd = runStart + run.length;
            // Runs that end before the range are skipped. With run lengths 10, 5 and 20, a visit
            // of 10 frames from frame 12 gives 3 frames of the second run and 7 of the third.
            if (runEnd > frame) {
                const quint64 end = std::min(runEnd, last);
                if (!visit(run.input, end - frame))
                    return;
                frame = end;
            }
            runStart = runEnd;
        }
    }
}

struct SnapshotBuilder {
    explicit SnapshotBuilder(std::shared_ptr<Accounting> counter);

    void appendRun(const MovieInput& input, quint64 count);
    void appendRange(const Snapshot& source, quint64 first, quint64 count);
    std::shared_ptr<Snapshot> finish();

    std::shared_ptr<Accounting> accounting;
    std::vector<BlockRef> list;
    // The block still being filled; it is not yet in list, and finish() closes it.
    std::shared_ptr<Block> open;

private:
    void closeOpen();
};

struct Variant {
    quint64 id = 0;
    quint64 frame = 0;
    QString name;
    SnapshotPtr snapshot;
};

// Both snapshots plus the changed range, with lengths as seen by the edit; undo reports them
// swapped.
struct UndoEntry {
    SnapshotPtr before;
    SnapshotPtr after;
    quint64 generation = 0;
    quint64 start = 0;
    quint64 oldLength = 0;
    quint64 newLength = 0;
};

} // namespace tas_input

struct TasInputEditor::Frozen {
    QJsonObject description;
    QByteArray startState;
    tas_input::SnapshotPtr current;
    std::vector<tas_input::Variant> variants;
    quint64 currentFrame = 0;
};

struct TasInputEditor::State {
    State(qint64 budget, quint64 maxUndo);

    std::shared_ptr<tas_input::Accounting> accounting;
    tas_input::SnapshotPtr current;
    std::vector<tas_input::Variant> variants;
    quint64 nextVariantId = 1;
    // Weak, so the editor does not keep finished copies alive but can still count the live ones.
    std::vector<std::weak_ptr<const Frozen>> frozenCopies;
    QJsonObject description;
    QByteArray startState;
    std::deque<tas_input::UndoEntry> undo;
    std::deque<tas_input::UndoEntry> redo;
    TasInputChange change;
    qint64 budget = 0;
    quint64 maxUndo = 0;
    bool inGroup = false;
    bool groupEntryPushed = false;

    qint64 memoryUsage() const;
};
