/*
 * Steps an emulation backwards by holding its newest state whole and turning the previous one into
 * a delta on each push. push archives the current arrays into m_entries, then overwrites them;
 * stepBack decodes from the back of the queue, so each result becomes the reference for the next.
 * Input snapshots and timelines sit in side queues that must be popped in step with the entries.
 * m_used is adjusted beside these changes rather than recounted, and trim compares it with the
 * budget and drops from the front, where no other delta depends on the entry. An empty m_state
 * means that nothing is held.
 */
#include "session/rewind_history.h"

#include "core/frame_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr qint64 kBytesPerPixel = 4;

bool validAspect(double aspect)
{
    return std::isfinite(aspect) && aspect > 0;
}

// An empty state is refused because an empty m_state stands for an empty history.
bool stateFits(const QByteArray& state)
{
    return !state.isEmpty() && state.size() <= kRewindBlobLimit;
}

// The pixels of an RGB32 image, rows packed without gaps.
QByteArray packedPixels(const QImage& image)
{
    const qsizetype rowBytes = qsizetype(image.width()) * kBytesPerPixel;
    QByteArray pixels(rowBytes * image.height(), Qt::Uninitialized);
    if (image.bytesPerLine() == rowBytes) {
        std::memcpy(pixels.data(), image.constBits(), size_t(pixels.size()));
        return pixels;
    }
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels.data() + y * rowBytes, image.constScanLine(y), size_t(rowBytes));
    return pixels;
}

// Port by port on the fields a record carries; the bytes between them do not
// count.
bool sameInput(const PortInputSnapshot& a, const PortInputSnapshot& b)
{
    using namespace PortInputRecord;
    constexpr std::pair<std::size_t, std::size_t> kFields[] = {
        {kDeviceCode, 1}, {kButtons, 2}, {kX, 2}, {kY, 2}, {kOffScreen, 1}};
    for (std::size_t port = 0; port < a.size() / kSize; ++port) {
        for (const auto& [offset, size] : kFields) {
            const std::size_t at = port * kSize + offset;
            if (std::memcmp(a.data() + at, b.data() + at, size) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

quint64 RewindHistory::count() const
{
    return m_state.isEmpty() ? 0 : reachableCount();
}

quint64 RewindHistory::reachableCount() const
{
    // A state without a picture is redrawn from the state before it, and the oldest entry has none
    // before it. With four entries and a picture-less oldest one, 5 states are held and 4 can be
    // reached.
    const quint64 held = quint64(m_entries.size()) + 1;
    return !m_entries.empty() && m_entries.front().noPicture ? held - 1 : held;
}

void RewindHistory::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    clear();
    m_enabled = enabled;
}

void RewindHistory::setBudget(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    if (bytes == m_budget)
        return;
    m_budget = bytes;
    trim();
}

void RewindHistory::clear()
{
    // Entries and arena go together, since the entries' spans point into the arena. The enabled
    // flag and the budget stay, so the next push starts a new history.
    m_entries.clear();
    m_stateBytes.clear();
    m_inputRuns.clear();
    m_timelineDeltas.reset();
    m_state = QByteArray();
    m_picture = QByteArray();
    m_timeline = QByteArray();
    m_pictureSize = QSize(-1, -1);
    m_nativeSize = QSize(-1, -1);
    m_noPicture = 0;
    m_tall = false;
    m_evictedCount = 0;
    m_used = 0;
}

bool RewindHistory::fail()
{
    clear();
    return false;
}

bool RewindHistory::pushWithPicture(const QByteArray& state, const QImage& image, double aspect,
                                    const PortInputSnapshot* input, const QByteArray& timeline)
{
    if (!m_enabled)
        return true;
    // The source size alone is not enough, because conversion to 4 bytes a pixel can enlarge it:
    // an 8-bit image of 5000 × 4000 takes about 20 MB but would become 80,000,000 bytes, over the
    // limit of 67,108,864.
    if (!stateFits(state) || image.isNull() || image.sizeInBytes() > kRewindBlobLimit || !validAspect(aspect)
        || qint64(image.width()) * image.height() * kBytesPerPixel > kRewindBlobLimit
        || timeline.size() > kTimelineLimit)
        return fail();
    const QImage converted = image.convertToFormat(QImage::Format_RGB32);
    if (converted.isNull() || converted.sizeInBytes() > kRewindBlobLimit)
        return fail();
    const QByteArray picture = packedPixels(converted);
    const MovieInput noInput;
    const PushedState pushed {state,  picture, converted.size(), readImageNativeSize(image), aspect,
                              noInput, 0,       false};
    return push(pushed, input, timeline);
}

bool RewindHistory::pushWithoutPicture(const QByteArray& state, double aspect, const MovieInput& frameRecord,
                                       const PortInputSnapshot* input, bool tall, const QByteArray& timeline)
{
    if (!m_enabled)
        return true;
    if (!stateFits(state) || !validAspect(aspect) || timeline.size() > kTimelineLimit)
        return fail();
    const QByteArray noPicture;
    const PushedState pushed {state, noPicture, QSize(-1, -1), QSize(-1, -1), aspect, frameRecord, 1, tall};
    return push(pushed, input, timeline);
}

bool RewindHistory::push(const PushedState& pushed, const PortInputSnapshot* input, const QByteArray& timeline)
{
    const bool timelineChanged = timeline != m_timeline;
    const QByteArray& newTimeline = timelineChanged ? timeline : m_timeline;
    const qint64 cost =
        pushed.state.capacity() + pushed.picture.capacity() + (newTimeline.isEmpty() ? 0 : newTimeline.capacity());
    if (m_budget < cost)
        return fail();

    qsizetype archived = 0;
    if (!m_state.isEmpty()) {
        // Archiving comes before the members are overwritten, because it still reads the old
        // state, picture and timeline.
        if (!archiveCurrent(pushed, timeline, timelineChanged))
            return fail();
        archived = qsizetype(m_entries.size());
    }
    // Taken while currentCapacity still measures the old arrays. The difference may be negative;
    // unsigned wrap-around still gives the right sum, so going from 900 to 700 bytes takes 200
    // off.
    m_used += quint64(cost - currentCapacity());
    if (timelineChanged)
        m_timeline = timeline;
    m_state = pushed.state;
    m_picture = pushed.picture;
    m_pictureSize = pushed.pictureSize;
    m_nativeSize = pushed.nativeSize;
    m_aspect = pushed.aspect;
    m_frameRecord = pushed.frameRecord;
    m_noPicture = pushed.noPicture;
    m_tall = pushed.tall;

    // One snapshot per state, so that stepping back finds the matching one.
    if (input) {
        // Once runs exist, their counts add up to the entries plus the current state. When the
        // first snapshot arrives after 3 archived states, a default run of 3 fills the gap and the
        // new snapshot follows as the fourth.
        if (archived > 0 && m_inputRuns.empty()) {
            m_inputRuns.push_back(InputRun {PortInputSnapshot {}, quint64(archived)});
            m_used += kInputRunCost;
        }
        appendInput(*input);
    } else if (!m_inputRuns.empty()) {
        // A push without input still needs its place in the runs, or later steps back would return
        // the snapshot of another state.
        appendInput(PortInputSnapshot {});
    }
    trim();
    return !m_state.isEmpty();
}

// The current state becomes the newest entry, encoded against the state
// that replaces it.
bool RewindHistory::archiveCurrent(const PushedState& pushed, const QByteArray& newTimeline, bool timelineChanged)
{
    RewindEntry entry;
    entry.state = rewindCompress(m_state, pushed.state, [this, &entry](QByteArrayView bytes) {
        return m_stateBytes.append(bytes, arenaChunkSize(), entry.stored);
    });
    entry.pictureSize = m_pictureSize;
    entry.nativeSize = m_nativeSize;
    entry.aspect = m_aspect;
    entry.frameRecord = m_frameRecord;
    entry.noPicture = m_noPicture;
    entry.tall = m_tall;
    // If the pushed state has no picture, the lengths differ and this one is kept in full form, so
    // it can be decoded without a reference picture.
    if (!m_noPicture)
        entry.picture = rewindCompress(m_picture, pushed.picture);
    if (entry.state.data.isEmpty() || (!m_noPicture && entry.picture.data.isEmpty()))
        return false;

    if (timelineChanged) {
        TimelineDelta delta;
        // Absolute indices survive eviction: with 10 entries dropped and 5 held, this entry gets
        // 15 and later sits at 15 - m_evictedCount.
        delta.index = qint64(m_evictedCount) + qint64(m_entries.size());
        // An empty timeline leaves the blob at its defaults, which popTimelineDelta reads as
        // empty.
        if (!m_timeline.isEmpty()) {
            delta.blob = rewindCompress(m_timeline, newTimeline);
            if (delta.blob.data.isEmpty())
                return false;
        }
        if (!m_timelineDeltas)
            m_timelineDeltas = std::make_unique<std::deque<TimelineDelta>>();
        m_used += quint64(kTimelineDeltaOverhead + delta.blob.data.capacity());
        m_timelineDeltas->push_back(std::move(delta));
    }
    m_used += quint64(entryCost(entry));
    m_entries.push_back(std::move(entry));
    return true;
}

void RewindHistory::appendInput(const PortInputSnapshot& snapshot)
{
    if (!m_inputRuns.empty() && sameInput(m_inputRuns.back().snapshot, snapshot)) {
        ++m_inputRuns.back().count;
        return;
    }
    m_inputRuns.push_back(InputRun {snapshot, 1});
    m_used += kInputRunCost;
}

// With no entries left, the current state and its overhead are too large by themselves and go as
// well, so push and stepBack check m_state afterwards.
void RewindHistory::trim()
{
    while (m_used > quint64(m_budget)) {
        if (m_entries.empty()) {
            clear();
            return;
        }
        dropOldestEntry();
    }
}

void RewindHistory::dropOldestEntry()
{
    // The front delta belongs to the front entry only if its index equals the eviction count, so
    // this test comes before the increment.
    if (m_timelineDeltas && m_timelineDeltas->front().index == qint64(m_evictedCount))
        dropTimelineDelta(false);
    ++m_evictedCount;
    m_used -= quint64(entryCost(m_entries.front()));
    m_stateBytes.release(m_entries.front().stored);
    m_entries.pop_front();
    if (m_inputRuns.empty())
        return;
    if (--m_inputRuns.front().count == 0) {
        m_inputRuns.pop_front();
        m_used -= kInputRunCost;
    }
}

void RewindHistory::dropTimelineDelta(bool newest)
{
    std::deque<TimelineDelta>& deltas = *m_timelineDeltas;
    const TimelineDelta& delta = newest ? deltas.back() : deltas.front();
    m_used -= quint64(kTimelineDeltaOverhead + delta.blob.data.capacity());
    if (newest)
        deltas.pop_back();
    else
        deltas.pop_front();
    // A non-null pointer therefore means a non-empty queue, which lets callers use front and back
    // without a check.
    if (deltas.empty())
        m_timelineDeltas.reset();
}

bool RewindHistory::stepBack(QByteArray& state, QImage& image, double& aspect, qint64 steps,
                             PortInputSnapshot* input, RewindReplayRecord* replay, QByteArray* timeline)
{
    if (input)
        *input = PortInputSnapshot {};
    if (replay)
        *replay = RewindReplayRecord {};
    if (timeline)
        timeline->clear();
    if (steps <= 0 || m_state.isEmpty() || reachableCount() < 2)
        return false;
    // Steps beyond the reachable states are cut: with 3 entries of which the oldest has no
    // picture, 10 steps become 2 and the target is entry 1, leaving entry 0 to redraw it from.
    const quint64 n = std::min(quint64(steps), reachableCount() - 1);
    // This refusal has to come before the first pop, which cannot be undone.
    if (!replay && m_entries[m_entries.size() - n].noPicture)
        return false;

    for (quint64 step = 0; step < n; ++step) {
        if (!stepBackOnce())
            return fail();
    }
    if (m_noPicture) {
        if (!replay || !fillReplayRecord(*replay))
            return fail();
        image = QImage();
    } else if (!buildPicture(image)) {
        return fail();
    }
    // Decoded arrays can take more room than the deltas they replace. The replay record is already
    // filled, so it no longer needs the entries dropped here.
    trim();
    if (m_state.isEmpty())
        return false;
    state = m_state;
    aspect = m_aspect;
    if (input && !m_inputRuns.empty())
        *input = m_inputRuns.back().snapshot;
    if (timeline)
        *timeline = m_timeline;
    return true;
}

// The newest entry becomes the current state.
bool RewindHistory::stepBackOnce()
{
    const RewindEntry& entry = m_entries.back();
    const qint64 before = currentCapacity();
    // The members are overwritten before the checks; on failure the caller clears the history,
    // which discards the mixed state.
    m_state = rewindApplyDelta(entry.state, m_state);
    m_picture = entry.noPicture ? QByteArray() : rewindApplyDelta(entry.picture, m_picture);
    // The newest entry's absolute index is the evicted count plus its position, and it must be
    // taken before the pop.
    if (!popTimelineDelta(qint64(m_evictedCount) + qint64(m_entries.size()) - 1))
        return false;
    const qint64 after = currentCapacity();
    const qint64 pictureBytes = qint64(entry.pictureSize.width()) * entry.pictureSize.height() * kBytesPerPixel;
    if (m_state.isEmpty() || m_budget < after
        || (!entry.noPicture && (m_picture.isEmpty() || m_picture.size() != pictureBytes)))
        return false;

    m_used += quint64(after - before);
    m_used -= quint64(entryCost(entry));
    m_pictureSize = entry.pictureSize;
    m_nativeSize = entry.nativeSize;
    m_aspect = entry.aspect;
    m_frameRecord = entry.frameRecord;
    m_noPicture = entry.noPicture;
    m_tall = entry.tall;
    m_stateBytes.release(entry.stored);
    m_entries.pop_back();
    if (!m_inputRuns.empty() && --m_inputRuns.back().count == 0) {
        m_inputRuns.pop_back();
        m_used -= kInputRunCost;
    }
    return true;
}

bool RewindHistory::popTimelineDelta(qint64 index)
{
    // No delta for this index means that the entry had the same timeline as its successor, so
    // m_timeline stays.
    if (!m_timelineDeltas || m_timelineDeltas->back().index != index)
        return true;
    const RewindBlob& blob = m_timelineDeltas->back().blob;
    if (blob.fullLength != 0) {
        if (blob.fullLength > kTimelineLimit)
            return false;
        QByteArray restored = rewindApplyDelta(blob, m_timeline);
        if (restored.isEmpty())
            return false;
        m_timeline = std::move(restored);
    } else {
        if (!blob.data.isEmpty() || blob.delta)
            return false;
        m_timeline = QByteArray();
    }
    dropTimelineDelta(true);
    return true;
}

// The current state has no picture: the state one frame earlier (two for
// tall video) and the frames that lead from it to the current one.
bool RewindHistory::fillReplayRecord(RewindReplayRecord& replay) const
{
    if (m_entries.empty())
        return false;
    const RewindEntry& newest = m_entries.back();
    // Entries are deltas against the next newer state, so the current state is the reference for
    // the newest entry, and that result for the one before.
    replay.state = rewindApplyDelta(newest.state, m_state);
    if (replay.state.isEmpty())
        return false;
    replay.frame = m_frameRecord;
    if (!m_tall)
        return true;
    // Two frames are run only if the entry between has a frame record of its own; pushWithPicture
    // stores a default one.
    if (m_entries.size() < 2 || !newest.noPicture) {
        replay.singleFrame = true;
        return true;
    }
    replay.earlierFrame = newest.frameRecord;
    replay.hasEarlier = 1;
    replay.state = rewindApplyDelta(m_entries[m_entries.size() - 2].state, replay.state);
    return !replay.state.isEmpty();
}

bool RewindHistory::buildPicture(QImage& image) const
{
    QImage picture(m_pictureSize, QImage::Format_RGB32);
    if (picture.isNull() || picture.sizeInBytes() != m_picture.size())
        return false;
    std::memcpy(picture.bits(), m_picture.constData(), size_t(m_picture.size()));
    if (m_nativeSize != picture.size())
        setImageNativeSize(picture, m_nativeSize);
    image = std::move(picture);
    return true;
}

qint64 RewindHistory::currentCapacity() const
{
    return m_state.capacity() + m_picture.capacity() + m_timeline.capacity();
}

qint64 RewindHistory::entryCost(const RewindEntry& entry)
{
    return kEntryOverhead + entry.stored.size + entry.picture.data.capacity();
}

// A 32nd of the budget, within 4 KiB..1 MiB: what the arena holds beyond
// the counted bytes stays small against the budget.
qsizetype RewindHistory::arenaChunkSize() const
{
    // The default budget of 134217728 gives 4194304 and is cut to 1048576; a budget of 1 MiB gives
    // 32768.
    return qsizetype(std::clamp<qint64>(m_budget / 32, 4096, 1048576));
}
