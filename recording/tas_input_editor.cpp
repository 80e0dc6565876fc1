/*
 * Edits a recording's input without changing stored data: an edit builds a new snapshot from
 * shared blocks and changed runs, and commit makes it current. commit checks the limits, carries
 * the marks along, records the undo entry and raises the change generation by which users such as
 * the frame cache notice edits. Undo, redo and variants only exchange snapshot pointers. Requests
 * that change nothing return success without a commit, so they add no undo entry and keep the redo
 * list. Edits within a group are merged into one undo entry.
 */
#include "recording/tas_input_editor.h"

#include "app/failure.h"
#include "recording/movie_tape.h"
#include "recording/tas_input_blocks.h"

#include <algorithm>
#include <unordered_set>

using namespace tas_input;

namespace {

// Flat charge for each undo or redo entry, added to the counted blocks and snapshots.
constexpr qint64 kUndoEntryCharge = 80;
constexpr qsizetype kTextLimit = 128;
constexpr qsizetype kMarkLimit = 2048;
constexpr size_t kVariantLimit = 32;

bool rangeInvalid(const SnapshotPtr& current, quint64 start, quint64 count)
{
    // Compares with what is left after start instead of adding, so a huge count cannot wrap. An
    // empty range at the very end is valid.
    return !current || start > current->frameCount || count > current->frameCount - start;
}

bool rangeError(QString* error)
{
    return failText(error, "Некорректный диапазон кадров TAS.");
}

// Walks the runs of a snapshot frame by frame range.
class RunCursor {
public:
    // Finds the block by binary search and then the run within it. At or past the end the cursor
    // has no run, and input() must not be called.
    RunCursor(const Snapshot& snapshot, quint64 frame)
        : m_snapshot(snapshot)
    {
        if (frame >= snapshot.frameCount) {
            m_block = snapshot.blocks.size();
            return;
        }
        m_block = snapshot.blockAt(frame);
        quint64 runStart = snapshot.blockStart(m_block);
        const Block& block = *snapshot.blocks[m_block].block;
        for (m_run = 0; m_run < block.runCount; ++m_run) {
            const quint64 runEnd = runStart + block.runs[m_run].length;
            if (runEnd > frame) {
                m_left = runEnd - frame;
                break;
            }
            runStart = runEnd;
        }
    }

    const MovieInput& input() const { return m_snapshot.blocks[m_block].block->runs[m_run].input; }
    quint64 left() const { return m_left; }

    void advance(quint64 frames)
    {
        while (frames > 0 && m_block < m_snapshot.blocks.size()) {
            // Consumes the current run before moving to the next, possibly in the next block. It
            // may stop exactly at the end of the recording, after which no input is available.
            const quint64 take = std::min(frames, m_left);
            m_left -= take;
            frames -= take;
            if (m_left > 0)
                continue;
            const Block* block = m_snapshot.blocks[m_block].block.get();
            if (++m_run == block->runCount) {
                m_run = 0;
                if (++m_block == m_snapshot.blocks.size())
                    return;
                block = m_snapshot.blocks[m_block].block.get();
            }
            m_left = block->runs[m_run].length;
        }
    }

private:
    const Snapshot& m_snapshot;
    size_t m_block = 0;
    quint64 m_run = 0;
    quint64 m_left = 0;
};

// Copies the block references but neither the marks nor the totals. The caller adds the marks and
// then calls finish().
std::shared_ptr<Snapshot> shareBlocks(const std::shared_ptr<Accounting>& accounting, const Snapshot& source)
{
    auto snapshot = std::make_shared<Snapshot>(accounting);
    snapshot->blocks = source.blocks;
    return snapshot;
}

void addUnion(const SnapshotPtr& snapshot, std::unordered_set<const Snapshot*>& snapshots,
              std::unordered_set<const Block*>& blocks, qint64& bytes)
{
    // A snapshot or block already seen adds nothing, since shared data takes up memory once.
    if (!snapshot || !snapshots.insert(snapshot.get()).second)
        return;
    bytes += snapshot->counted;
    for (const BlockRef& ref : snapshot->blocks) {
        if (blocks.insert(ref.block.get()).second)
            bytes += TasInputEditor::blockCharge;
    }
}

} // namespace

// ---- Records -----------------------------------------------------------------

namespace tas_input {

Block::Block(std::shared_ptr<Accounting> counter)
    : accounting(std::move(counter))
{
    // The charge is the same however few runs the block holds, which is why appendRange joins
    // small blocks.
    accounting->bytes.fetch_add(TasInputEditor::blockCharge);
}

Block::~Block()
{
    accounting->bytes.fetch_sub(TasInputEditor::blockCharge);
}

Snapshot::Snapshot(std::shared_ptr<Accounting> counter)
    : accounting(std::move(counter))
{
}

Snapshot::~Snapshot()
{
    accounting->bytes.fetch_sub(counted);
}

// To be called once, when blocks and marks are final: a second call would charge the counter
// again, and marks added later would go uncounted.
void Snapshot::finish()
{
    quint64 frames = 0;
    quint64 runs = 0;
    for (BlockRef& ref : blocks) {
        frames += ref.block->frameCount;
        runs += ref.block->runCount;
        ref.end = frames;
    }
    frameCount = frames;
    runCount = runs;
    counted = countedBytes(*this);
    accounting->bytes.fetch_add(counted);
}

size_t Snapshot::blockAt(quint64 frame) const
{
    // Finds the first block whose end lies after frame. With ends 100, 250 and 400, frame 99 is in
    // block 0 and frame 100 in block 1; frame 400 gives 3, which is past the last block.
    const auto it = std::upper_bound(blocks.begin(), blocks.end(), frame,
                                     [](quint64 f, const BlockRef& ref) { return f < ref.end; });
    return size_t(it - blocks.begin());
}

quint64 Snapshot::blockStart(size_t index) const
{
    return blocks[index].end - blocks[index].block->frameCount;
}

qint64 countedBytes(const Snapshot& snapshot)
{
    // Uses capacities, as that is what is allocated. Four block slots and one mark with a text
    // capacity of 5 give 120 + 96 + 32 + 10 = 258 bytes.
    qint64 bytes = 120 + 24 * qint64(snapshot.blocks.capacity()) + 32 * qint64(snapshot.marks.capacity());
    for (const TasMark& mark : snapshot.marks)
        bytes += 2 * qint64(mark.text.capacity());
    return bytes;
}

qint64 snapshotSize(const Snapshot& snapshot)
{
    return TasInputEditor::blockCharge * qint64(snapshot.blocks.size()) + snapshot.counted;
}

SnapshotBuilder::SnapshotBuilder(std::shared_ptr<Accounting> counter)
    : accounting(std::move(counter))
{
}

void SnapshotBuilder::closeOpen()
{
    if (open)
        list.push_back({std::move(open), 0});
    open.reset();
}

// Lengthens the last run if the input is the same, otherwise starts a new run and, when the block
// is full, a new block. Only the open block is looked at, so equal runs can meet at a block
// border; code comparing inputs must not rely on how they are split.
void SnapshotBuilder::appendRun(const MovieInput& input, quint64 count)
{
    if (open && open->runCount > 0 && open->runs[open->runCount - 1].input == input) {
        open->runs[open->runCount - 1].length += count;
        open->frameCount += count;
        return;
    }
    if (open && open->runCount == TasInputEditor::blockRuns)
        closeOpen();
    if (!open)
        open = std::make_shared<Block>(accounting);
    open->runs[open->runCount++] = {input, count};
    open->frameCount += count;
}

// Appends part of another snapshot. Blocks wholly inside the range are shared or joined to a small
// neighbour; those cut by a border are copied run by run.
void SnapshotBuilder::appendRange(const Snapshot& source, quint64 first, quint64 count)
{
    if (count == 0 || first >= source.frameCount)
        return;
    const quint64 last = first + count;
    quint64 frame = first;
    for (size_t index = source.blockAt(first); index < source.blocks.size() && frame < last; ++index) {
        const BlockRef& ref = source.blocks[index];
        const quint64 blockStart = source.blockStart(index);
        const quint64 end = std::min(ref.end, last);
        if (frame == blockStart && ref.end <= last) {
            const Block& block = *ref.block;
            // Without this, repeated small edits would leave ever more nearly empty blocks. If the
            // last closed block and this one fit into one, the last is copied into a fresh open
            // block, because a shared block must not be extended.
            if (!open && !list.empty() && list.back().block->runCount + block.runCount <= TasInputEditor::blockRuns) {
                // Takes over the reference before pop_back, so the block stays alive while its
                // runs are copied.
                const std::shared_ptr<const Block> previous = std::move(list.back().block);
                list.pop_back();
                for (quint64 r = 0; r < previous->runCount; ++r)
                    appendRun(previous->runs[r].input, previous->runs[r].length);
            }
            if (open && open->runCount + block.runCount <= TasInputEditor::blockRuns) {
                for (quint64 r = 0; r < block.runCount; ++r)
                    appendRun(block.runs[r].input, block.runs[r].length);
            } else {
                // Closing the open block first keeps the list in frame order.
                closeOpen();
                list.push_back({ref.block, 0});
            }
        } else {
            // Wraps the single block so that forEachRun can cut it; positions then count from the
            // block's start. For a block over frames 100 to 199 and a range from 150, the offset
            // is 50. finish() is not called, so nothing is charged.
            Snapshot part(accounting);
            part.blocks.push_back(ref);
            part.frameCount = ref.block->frameCount;
            part.blocks.back().end = part.frameCount;
            forEachRun(part, frame - blockStart, end - frame, [this](const MovieInput& input, quint64 frames) {
                appendRun(input, frames);
                return true;
            });
        }
        frame = end;
    }
}

// Leaves the builder empty, with its blocks handed over to the snapshot.
std::shared_ptr<Snapshot> SnapshotBuilder::finish()
{
    closeOpen();
    auto snapshot = std::make_shared<Snapshot>(accounting);
    snapshot->blocks = std::move(list);
    list.clear();
    snapshot->finish();
    return snapshot;
}

} // namespace tas_input

TasInputEditor::State::State(qint64 budgetBytes, quint64 undoLimit)
    : accounting(std::make_shared<Accounting>())
    , budget(std::max<qint64>(budgetBytes, 0))
    , maxUndo(undoLimit)
{
}

qint64 TasInputEditor::State::memoryUsage() const
{
    // The counter covers everything still alive that was built on it, including frozen copies and
    // a snapshot not yet committed.
    return accounting->bytes.load() + kUndoEntryCharge * qint64(undo.size() + redo.size());
}

// ---- The editor ----------------------------------------------------------------

namespace {

struct CommitArgs {
    quint64 start = 0;
    quint64 oldLength = 0;
    quint64 newLength = 0;
    bool keepMarks = false;
};

// Estimates what would stay in memory if the older undo entries were dropped. commit needs this
// before it changes anything, as it can free history to make room but not the blocks held by next,
// before, variants or frozen copies.
qint64 estimateHeld(TasInputEditor::State& state, const Snapshot& next, const SnapshotPtr& before)
{
    const qint64 usage = state.memoryUsage();
    // next was built on the same counter, so usage already includes it. If that fits, no history
    // has to go and the costly count is skipped.
    if (usage + kUndoEntryCharge <= state.budget)
        return usage;
    // With no variants or frozen copies, two snapshots are left to compare, and sorted pointers
    // with a binary search replace the hash sets.
    if (state.variants.empty() && state.frozenCopies.empty()) {
        std::vector<const Block*> held;
        held.reserve(next.blocks.size());
        for (const BlockRef& ref : next.blocks)
            held.push_back(ref.block.get());
        std::sort(held.begin(), held.end());
        qint64 bytes = snapshotSize(next) + (before ? before->counted : 0);
        if (before) {
            for (const BlockRef& ref : before->blocks) {
                if (!std::binary_search(held.begin(), held.end(), ref.block.get()))
                    bytes += TasInputEditor::blockCharge;
            }
        }
        return bytes;
    }
    std::unordered_set<const Snapshot*> snapshots;
    std::unordered_set<const Block*> blocks;
    qint64 bytes = 0;
    // next is not yet shared; count it directly.
    snapshots.insert(&next);
    bytes += next.counted;
    for (const BlockRef& ref : next.blocks) {
        if (blocks.insert(ref.block.get()).second)
            bytes += TasInputEditor::blockCharge;
    }
    addUnion(before, snapshots, blocks, bytes);
    for (const Variant& variant : state.variants)
        addUnion(variant.snapshot, snapshots, blocks, bytes);
    auto& copies = state.frozenCopies;
    for (auto it = copies.begin(); it != copies.end();) {
        // Locking keeps the copy alive while it is counted. Expired ones are removed on the way.
        const std::shared_ptr<const TasInputEditor::Frozen> frozen = it->lock();
        if (!frozen) {
            it = copies.erase(it);
            continue;
        }
        addUnion(frozen->current, snapshots, blocks, bytes);
        for (const Variant& variant : frozen->variants)
            addUnion(variant.snapshot, snapshots, blocks, bytes);
        ++it;
    }
    return bytes;
}

// Makes a built snapshot current, or refuses it with project, undo and redo unchanged; the checks
// therefore come before the first change to state. With keepMarks the snapshot's own marks stand,
// otherwise the current ones are carried over.
bool commit(TasInputEditor::State& state, SnapshotPtr built, const CommitArgs& args, QString* error)
{
    SnapshotPtr next = std::move(built);
    if (!args.keepMarks && state.current && !state.current->marks.empty()) {
        auto marked = shareBlocks(state.accounting, *next);
        marked->marks = state.current->marks;
        if (args.newLength != args.oldLength) {
            // Marks behind the range move with the frames, and those inside fall back to its
            // start. Replacing 10 frames at 100 by 4 moves a mark from 120 to 114 and one from 105
            // to 100, while one at 50 stays. If the length is unchanged, marks inside the range
            // stay too.
            for (TasMark& mark : marked->marks) {
                if (mark.frame >= args.start + args.oldLength)
                    mark.frame = mark.frame - args.oldLength + args.newLength;
                else if (mark.frame >= args.start)
                    mark.frame = args.start;
            }
        }
        marked->finish();
        next = std::move(marked);
    }
    if (next->runCount > TasInputEditor::runLimit || snapshotSize(*next) > TasInputEditor::snapshotLimit)
        return failText(error, "Достигнут предел памяти ввода TAS.");
    // Later commits of a group extend the entry made by the first, so one undo goes back to before
    // the group.
    const bool merging = state.inGroup && state.groupEntryPushed && !state.undo.empty();
    const SnapshotPtr before = merging ? state.undo.back().before : state.current;
    const qint64 estimate = estimateHeld(state, *next, before);
    // An edit is refused when there would be no room for its own undo entry, and so also when the
    // undo limit is 0.
    if (state.maxUndo == 0 || estimate + kUndoEntryCharge > state.budget)
        return failText(error, "Недостаточно памяти для правки TAS и её отмены.");

    const quint64 generation = state.change.generation + 1;
    state.redo.clear();
    if (merging) {
        UndoEntry& entry = state.undo.back();
        entry.after = next;
        entry.generation = generation;
        // Ranges of several edits do not simply add up, since earlier ones may have shifted the
        // frames. The merged range thus runs from the smallest start to the end of the recording:
        // in 1000 frames, edits at 100 and then 40 give start 40 and both lengths 960, if no
        // length changed.
        entry.start = std::min(entry.start, args.start);
        entry.oldLength = entry.before->frameCount - entry.start;
        entry.newLength = next->frameCount - entry.start;
    } else {
        state.undo.push_back({state.current, next, generation, args.start, args.oldLength, args.newLength});
        state.groupEntryPushed = state.inGroup;
    }
    state.current = std::move(next);
    // Reports just this edit, even within a group, so the frame cache can keep the states before
    // it.
    state.change = {generation, args.start, args.oldLength, args.newLength};
    // Drops the oldest entries until count and memory fit, but keeps the one just written. Memory
    // falls only as blocks lose their last owner.
    while (state.undo.size() > 1 && (state.undo.size() > state.maxUndo || state.memoryUsage() > state.budget))
        state.undo.pop_front();
    if (error)
        error->clear();
    return true;
}

bool succeed(QString* error)
{
    if (error)
        error->clear();
    return true;
}

} // namespace

TasInputEditor::TasInputEditor(qint64 budget, quint64 maxUndo)
    : m_state(std::make_unique<State>(budget, maxUndo))
{
}

TasInputEditor::~TasInputEditor() = default;

quint64 TasInputEditor::clear()
{
    auto fresh = std::make_unique<State>(m_state->budget, m_state->maxUndo);
    // The generation goes on counting across the new state; if it restarted, a user comparing
    // numbers could miss the change.
    const quint64 generation = m_state->change.generation + 1;
    fresh->change = {generation, 0, 0, 0};
    m_state = std::move(fresh);
    return generation;
}

// Builds a complete new state and swaps it in at the end, so a failure keeps the open project.
// Success drops the old marks, variants and undo history.
bool TasInputEditor::importTape(const MovieTape& tape, QString* error)
{
    if (tape.uuid.size() != 16)
        return failText(error, "Нет записи ввода для редактирования.");
    auto fresh = std::make_unique<State>(m_state->budget, m_state->maxUndo);
    SnapshotBuilder builder(fresh->accounting);
    const bool visited = tape.forEachRun(0, tape.frameCount, [&builder](const MovieInput& input, quint64 frames) {
        builder.appendRun(input, frames);
        return true;
    });
    if (!visited)
        return failText(error, "Не удалось прочитать ввод записи.");
    fresh->current = builder.finish();
    if (fresh->memoryUsage() > fresh->budget || snapshotSize(*fresh->current) > snapshotLimit)
        return failText(error, "Достигнут предел памяти ввода TAS.");
    fresh->description = tape.description;
    fresh->startState = tape.startState;
    // frameCount() still reads the old state here, giving the length being replaced; this line
    // must stay before the move.
    fresh->change = {m_state->change.generation + 1, 0, frameCount(), tape.frameCount};
    m_state = std::move(fresh);
    return succeed(error);
}

bool TasInputEditor::isOpen() const
{
    return bool(m_state->current);
}

quint64 TasInputEditor::frameCount() const
{
    return m_state->current ? m_state->current->frameCount : 0;
}

bool TasInputEditor::inputAt(quint64 frame, MovieInput& input) const
{
    const SnapshotPtr& current = m_state->current;
    if (!current || frame >= current->frameCount)
        return false;
    input = RunCursor(*current, frame).input();
    return true;
}

QJsonObject TasInputEditor::description() const
{
    return m_state->description;
}

QByteArray TasInputEditor::startState() const
{
    return m_state->startState;
}

QList<TasMark> TasInputEditor::marks() const
{
    if (!m_state->current)
        return {};
    return QList<TasMark>(m_state->current->marks.begin(), m_state->current->marks.end());
}

QList<TasVariantInfo> TasInputEditor::variants() const
{
    QList<TasVariantInfo> list;
    list.reserve(qsizetype(m_state->variants.size()));
    for (const Variant& variant : m_state->variants)
        list.append({variant.id, variant.frame, variant.snapshot->frameCount, variant.name});
    return list;
}

qint64 TasInputEditor::memoryUsage() const
{
    return m_state->memoryUsage();
}

bool TasInputEditor::canUndo() const
{
    return !m_state->undo.empty();
}

bool TasInputEditor::canRedo() const
{
    return !m_state->redo.empty();
}

TasInputChange TasInputEditor::lastChange() const
{
    return m_state->change;
}

// Groups do not nest: a second begin is ignored, and one end closes the group.
void TasInputEditor::beginEditGroup()
{
    if (m_state->inGroup)
        return;
    m_state->inGroup = true;
    m_state->groupEntryPushed = false;
}

void TasInputEditor::endEditGroup()
{
    m_state->inGroup = false;
    m_state->groupEntryPushed = false;
}

void TasInputEditor::swap(TasInputEditor& other)
{
    std::swap(m_state, other.m_state);
    // A group belongs to the edits under way before the exchange, so it is closed on both sides.
    endEditGroup();
    other.endEditGroup();
}

// Sets or clears the mask's buttons for one player, 0 to 7, in a range. The new snapshot is
// appended in frame order: the part before, the edited runs, the part after.
bool TasInputEditor::setButtons(quint64 start, quint64 count, quint32 player, quint16 mask, bool set,
                                QString* error)
{
    if (player > 7)
        return failText(error, "Некорректный игрок TAS.");
    State& state = *m_state;
    if (rangeInvalid(state.current, start, count))
        return rangeError(error);
    if (count == 0 || mask == 0)
        return succeed(error);
    const Snapshot& current = *state.current;
    SnapshotBuilder builder(state.accounting);
    builder.appendRange(current, 0, start);
    bool changed = false;
    forEachRun(current, start, count, [&](const MovieInput& input, quint64 frames) {
        MovieInput edited = input;
        edited.buttons[player] = set ? quint16(edited.buttons[player] | mask) : quint16(edited.buttons[player] & ~mask);
        changed = changed || edited.buttons[player] != input.buttons[player];
        builder.appendRun(edited, frames);
        return true;
    });
    // The builder is simply abandoned, and its blocks give back their charge when destroyed.
    if (!changed)
        return succeed(error);
    builder.appendRange(current, start + count, current.frameCount - start - count);
    return commit(state, builder.finish(), {start, count, count, false}, error);
}

// Moves the mask's buttons of one player by delta frames; other buttons and the number of frames
// stay as they are. With start 10, count 5 and delta 3, frames 13 to 17 take the buttons of 10 to
// 14, and frames 10 to 12 lose theirs.
bool TasInputEditor::shiftButtons(quint64 start, quint64 count, qint64 delta, quint32 player, quint16 mask,
                                  QString* error)
{
    State& state = *m_state;
    if (rangeInvalid(state.current, start, count))
        return rangeError(error);
    if (player > 7)
        return failText(error, "Некорректный игрок TAS.");
    if (delta == 0 || mask == 0 || count == 0)
        return succeed(error);
    const Snapshot& current = *state.current;
    const quint64 frames = current.frameCount;
    // Negating in unsigned arithmetic also works for the lowest qint64, whose positive value does
    // not fit in qint64.
    const quint64 magnitude = delta < 0 ? quint64(0) - quint64(delta) : quint64(delta);
    if ((delta < 0 && magnitude > start) || (delta > 0 && magnitude > frames - start - count))
        return failText(error, "Сдвиг выходит за пределы записи TAS.");

    const quint64 targetFirst = delta < 0 ? start - magnitude : start + magnitude;
    const quint64 targetEnd = targetFirst + count;
    const quint64 sourceEnd = start + count;
    // lo and hi enclose source and target; outside them nothing changes. In the example above they
    // are 10 and 18.
    const quint64 lo = std::min(start, targetFirst);
    const quint64 hi = std::max(start, targetFirst) + count;

    SnapshotBuilder builder(state.accounting);
    builder.appendRange(current, 0, lo);
    RunCursor at(current, lo);
    std::unique_ptr<RunCursor> from;
    bool changed = false;
    const quint16 keep = quint16(~mask);
    for (quint64 frame = lo; frame < hi;) {
        const bool inTarget = frame >= targetFirst && frame < targetEnd;
        const bool inSource = frame >= start && frame < sourceEnd;
        quint64 length = at.left();
        // Cuts the piece at the next border, so that being in the source or target holds for its
        // whole length.
        for (const quint64 border : {start, sourceEnd, targetFirst, targetEnd, hi}) {
            if (border > frame)
                length = std::min(length, border - frame);
        }
        if (inTarget) {
            // Starts at the first source frame when the target is entered and then advances in
            // step with it. It reads the unchanged snapshot, so an overlap of source and target
            // does no harm.
            if (!from)
                from = std::make_unique<RunCursor>(current, start);
            length = std::min(length, from->left());
        }
        MovieInput input = at.input();
        const quint16 word = input.buttons[player];
        // The target is tested first: where both overlap, the moved buttons replace the old ones
        // instead of being cleared.
        if (inTarget)
            input.buttons[player] = quint16((word & keep) | (from->input().buttons[player] & mask));
        else if (inSource)
            input.buttons[player] = quint16(word & keep);
        changed = changed || input.buttons[player] != word;
        builder.appendRun(input, length);
        at.advance(length);
        if (inTarget)
            from->advance(length);
        frame += length;
    }
    if (!changed)
        return succeed(error);
    builder.appendRange(current, hi, frames - hi);
    return commit(state, builder.finish(), {lo, hi - lo, hi - lo, false}, error);
}

// Serves inserting (removeCount 0), deleting (no runs) and overwriting. All runs are checked
// before anything is built.
bool TasInputEditor::replaceFrames(quint64 start, quint64 removeCount, const std::vector<TasInputRun>& runs,
                                   QString* error)
{
    State& state = *m_state;
    if (rangeInvalid(state.current, start, removeCount))
        return rangeError(error);
    if (runs.size() > runLimit)
        return failText(error, "Достигнут предел памяти ввода TAS.");
    const Snapshot& current = *state.current;
    const quint64 kept = current.frameCount - removeCount;
    quint64 lengths = 0;
    for (const TasInputRun& run : runs) {
        // Compares with the room still free before adding to lengths, so an enormous run is
        // refused instead of wrapping the sum.
        if (run.length < 1 || !run.input.isValid() || run.length > frameLimit - kept - lengths)
            return failText(error, "Некорректный ввод или длина участка TAS.");
        lengths += run.length;
    }
    if (runs.empty() && removeCount == 0)
        return succeed(error);
    // With equal lengths the new input may match the old. The comparison goes by frames through a
    // cursor, because the same input can be split into runs differently.
    if (lengths == removeCount) {
        RunCursor at(current, start);
        bool same = true;
        for (const TasInputRun& run : runs) {
            for (quint64 left = run.length; left > 0 && same;) {
                same = at.input() == run.input;
                const quint64 step = std::min(left, at.left());
                at.advance(step);
                left -= step;
            }
            if (!same)
                break;
        }
        if (same)
            return succeed(error);
    }
    SnapshotBuilder builder(state.accounting);
    builder.appendRange(current, 0, start);
    for (const TasInputRun& run : runs)
        builder.appendRun(run.input, run.length);
    builder.appendRange(current, start + removeCount, current.frameCount - start - removeCount);
    return commit(state, builder.finish(), {start, removeCount, lengths, false}, error);
}

bool TasInputEditor::setFrameInput(quint64 frame, const MovieInput& input, QString* error)
{
    // Removing one frame requires that it exists, so frame == frameCount() is refused and nothing
    // is appended.
    return replaceFrames(frame, 1, {TasInputRun {input, 1}}, error);
}

bool TasInputEditor::copyFrames(quint64 start, quint64 count, std::vector<TasInputRun>& runs, QString* error) const
{
    if (rangeInvalid(m_state->current, start, count))
        return rangeError(error);
    runs.clear();
    forEachRun(*m_state->current, start, count, [&runs](const MovieInput& input, quint64 frames) {
        // Joins equal runs that meet at a block border, giving the shortest list. On a range error
        // the caller's runs stay untouched.
        if (!runs.empty() && runs.back().input == input)
            runs.back().length += frames;
        else
            runs.push_back({input, frames});
        return true;
    });
    return succeed(error);
}

bool TasInputEditor::undo()
{
    // Closes the group first; otherwise the next edit could be merged into an older entry that is
    // now last.
    endEditGroup();
    State& state = *m_state;
    if (state.undo.empty())
        return false;
    UndoEntry entry = std::move(state.undo.back());
    state.undo.pop_back();
    state.current = entry.before;
    // The generation rises on undo as well, since the input changes again. The lengths are
    // swapped: undoing a replacement of 10 frames by 4 puts 10 in place of 4.
    state.change = {state.change.generation + 1, entry.start, entry.newLength, entry.oldLength};
    state.redo.push_back(std::move(entry));
    return true;
}

bool TasInputEditor::redo()
{
    endEditGroup();
    State& state = *m_state;
    if (state.redo.empty())
        return false;
    UndoEntry entry = std::move(state.redo.back());
    state.redo.pop_back();
    state.current = entry.after;
    // Same order of lengths as the original edit, but under a new generation.
    state.change = {state.change.generation + 1, entry.start, entry.oldLength, entry.newLength};
    state.undo.push_back(std::move(entry));
    return true;
}

// Adds a mark or renames the one at that frame. The position just after the last frame is allowed,
// and the length limit applies to the text before trimming.
bool TasInputEditor::setMark(quint64 frame, const QString& text, QString* error)
{
    State& state = *m_state;
    const QString trimmed = text.trimmed();
    if (!state.current || frame > state.current->frameCount || trimmed.isEmpty() || text.size() > kTextLimit)
        return failText(error, "Некорректная отметка TAS.");
    auto next = shareBlocks(state.accounting, *state.current);
    next->marks = state.current->marks;
    bool renamed = false;
    for (TasMark& mark : next->marks) {
        if (mark.frame == frame) {
            mark.text = trimmed;
            renamed = true;
        }
    }
    if (!renamed) {
        if (qsizetype(next->marks.size()) >= kMarkLimit)
            return failText(error, "Достигнут предел отметок TAS.");
        next->marks.push_back({frame, trimmed});
        std::stable_sort(next->marks.begin(), next->marks.end(),
                         [](const TasMark& a, const TasMark& b) { return a.frame < b.frame; });
    }
    next->finish();
    // Gives the mark an undo entry of its own instead of merging it into a running group.
    endEditGroup();
    const quint64 frames = state.current->frameCount;
    // An empty change at the end of the recording tells the frame cache that no input changed, so
    // it can keep its states. keepMarks is true because next already carries the new marks.
    return commit(state, std::move(next), {frames, 0, 0, true}, error);
}

bool TasInputEditor::deleteMark(quint64 frame, QString* error)
{
    if (error)
        error->clear();
    State& state = *m_state;
    if (!state.current)
        return false;
    auto next = shareBlocks(state.accounting, *state.current);
    for (const TasMark& mark : state.current->marks) {
        if (mark.frame != frame)
            next->marks.push_back(mark);
    }
    // No mark at that frame counts as success, without an undo entry.
    if (next->marks.size() == state.current->marks.size())
        return true;
    next->finish();
    endEditGroup();
    const quint64 frames = state.current->frameCount;
    return commit(state, std::move(next), {frames, 0, 0, true}, error);
}

bool TasInputEditor::createVariant(const QString& name, quint64 frame, QString* error)
{
    endEditGroup();
    State& state = *m_state;
    const QString trimmed = name.trimmed();
    if (!state.current || frame > state.current->frameCount || trimmed.isEmpty() || name.size() > kTextLimit)
        return failText(error, "Некорректный вариант TAS.");
    if (state.variants.size() >= kVariantLimit)
        return failText(error, "Достигнут предел вариантов TAS (32).");
    // Stores a reference to the current snapshot, marks included, so no input is copied. This is
    // not an edit: it leaves the generation and undo list alone.
    state.variants.push_back({state.nextVariantId++, frame, trimmed, state.current});
    return succeed(error);
}

bool TasInputEditor::switchVariant(quint64 id, quint64& frame, QString* error)
{
    endEditGroup();
    State& state = *m_state;
    const auto it = std::find_if(state.variants.begin(), state.variants.end(),
                                 [id](const Variant& variant) { return variant.id == id; });
    if (it == state.variants.end() || !state.current)
        return failText(error, "Вариант TAS не найден.");
    const Variant variant = *it;
    const quint64 frames = state.current->frameCount;
    // Goes through commit, so a switch can be undone. The whole recording is reported as replaced,
    // and the marks are those held by the variant.
    if (!commit(state, variant.snapshot, {0, frames, variant.snapshot->frameCount, true}, error))
        return false;
    frame = variant.frame;
    return true;
}

// Undo entries or frozen copies that share the snapshot keep it alive, so deleting may free no
// memory.
bool TasInputEditor::deleteVariant(quint64 id)
{
    auto& variants = m_state->variants;
    const auto end = std::remove_if(variants.begin(), variants.end(),
                                    [id](const Variant& variant) { return variant.id == id; });
    const bool removed = end != variants.end();
    variants.erase(end, variants.end());
    return removed;
}

// Hands out a view that later edits do not alter, because they replace snapshots instead of
// changing them. Returns null when no project is open.
std::shared_ptr<const TasInputEditor::Frozen> TasInputEditor::freeze(quint64 currentFrame)
{
    State& state = *m_state;
    if (!state.current)
        return {};
    auto frozen = std::make_shared<Frozen>();
    frozen->description = state.description;
    frozen->startState = state.startState;
    frozen->current = state.current;
    frozen->variants = state.variants;
    frozen->currentFrame = std::min(currentFrame, state.current->frameCount);
    auto& copies = state.frozenCopies;
    // Forgets copies already released, so the list does not grow with every call.
    copies.erase(std::remove_if(copies.begin(), copies.end(), [](const auto& copy) { return copy.expired(); }),
                 copies.end());
    copies.push_back(frozen);
    return frozen;
}

// Reads from frozen alone and not from the editor, so editing can go on while a file is written.
bool TasInputEditor::exportMovie(const std::shared_ptr<const Frozen>& frozen, const QString& path, QString* error)
{
    if (!frozen)
        return failText(error, "Нет записи ввода для редактирования.");
    MovieTape tape;
    QString message;
    bool written = tape.create(frozen->description, frozen->startState, message);
    forEachRun(*frozen->current, 0, frozen->current->frameCount, [&](const MovieInput& input, quint64 frames) {
        // After a failure the remaining steps are skipped, so message keeps the text of the step
        // that failed.
        written = written && tape.appendRun(input, frames, message);
        return written;
    });
    written = written && tape.save(path, message, false, true);
    setError(error, message);
    return written;
}
