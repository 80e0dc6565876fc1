/*
 * Moves an open TAS project to a wanted frame by restoring a stored core state and replaying the
 * project's input from there. As frames run, capture stores states at multiples of the interval
 * and evict thins them with distance from the target. An edit shows up as a difference between the
 * editor's change generation and m_inputGeneration; synchronize then drops the states that the
 * edit made stale. seek only plans and, if needed, restores; advanceSeek has to be called again
 * for as long as it returns TasSeekContinues. A restored state other than the start has no current
 * picture until frames are replayed, so restores aim two frames before the target.
 */
#include "recording/tas_frame_cache.h"

#include "app/failure.h"
#include "core/core_host.h"
#include "recording/movie_session.h"
#include "recording/tas_input_editor.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr qsizetype kStateLimit = 33554432;

// Ties the suppression to a scope, so the early error returns also end it. settle holds one while
// advanceSeek opens another, so the begin and end calls nest.
class VideoSuppression {
public:
    explicit VideoSuppression(CoreHost& coreHost)
        : m_coreHost(coreHost)
    {
        m_coreHost.beginVideoSuppression();
    }
    ~VideoSuppression() { m_coreHost.endVideoSuppression(); }

private:
    CoreHost& m_coreHost;
};

QImage blackPixel()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

bool noEditor(QString* error)
{
    return failText(error, "Нет активного редактора TAS.");
}

// The values are unsigned, so the smaller is subtracted from the larger to avoid wrapping.
quint64 distance(quint64 a, quint64 b)
{
    return a > b ? a - b : b - a;
}

} // namespace

TasFrameCache::TasFrameCache(CoreHost& coreHost, MovieSession& movieSession, TasInputEditor& editor, qint64 budget,
                             quint64 interval)
    : m_coreHost(coreHost)
    , m_movieSession(movieSession)
    , m_editor(editor)
    , m_budget(std::max<qint64>(budget, 0))
    , m_interval(std::max<quint64>(interval, 1))
{
}

TasFrameCache::~TasFrameCache()
{
    QString ignored;
    close(&ignored, false);
    // close returns before clearing when the session fails to stop, so the entries are dropped
    // here in any case.
    clearEntries();
}

qint64 TasFrameCache::accountedSize(const Entry& entry)
{
    // Counts capacity rather than size. What is added for an entry must equal what is later
    // subtracted, so changes to a stored entry have to adjust m_bytesUsed too.
    return entryOverhead + entry.state.data.capacity() + entry.script.capacity();
}

void TasFrameCache::erase(std::map<quint64, Entry>::iterator it)
{
    m_bytesUsed -= accountedSize(it->second);
    m_entries.erase(it);
}

quint64 TasFrameCache::currentFrame() const
{
    return m_movieSession.currentFrame;
}

bool TasFrameCache::isCachePoint(quint64 frame) const
{
    // Frame 0 is not stored because m_startState already covers it.
    return frame != 0 && frame % m_interval == 0;
}

bool TasFrameCache::open(QString* error)
{
    if (error)
        error->clear();
    if (m_open || !m_editor.isOpen() || m_movieSession.mode != MovieSession::Idle || !m_coreHost.gameLoaded)
        return failText(error, "Сначала откройте игру и закончите текущую запись.");
    if (m_coreHost.debugger().isFrameSuspended())
        return failText(error, "Завершите текущий кадр отладчика перед открытием TAS.");
    QString message;
    if (!m_movieSession.attachTasEditor(m_editor, message))
        return fail(error, message);
    // These copies let synchronize detect that the project itself was exchanged, not just its
    // input edited.
    m_startState = m_editor.startState();
    m_description = m_editor.description();
    m_inputGeneration = m_editor.lastChange().generation;
    ++m_cacheGeneration;
    m_furthestFrame = 0;
    m_targetFrame = 0;
    m_open = true;
    m_seeking = false;
    m_videoCurrent = true;
    // Frame 0 has no picture of its own, so a black pixel stands for it and the video counts as
    // current.
    m_coreHost.setVideoFrame(blackPixel(), m_coreHost.aspectRatio());
    return true;
}

bool TasFrameCache::close(QString* error, bool unloadGame)
{
    if (error)
        error->clear();
    QString message;
    // A failed stop returns with the cache still open and its entries intact.
    if (m_open && !m_movieSession.stop(unloadGame, message))
        return fail(error, message);
    m_videoCurrent = false;
    m_open = false;
    m_seeking = false;
    m_furthestFrame = 0;
    m_startState.clear();
    m_description = QJsonObject();
    clearEntries();
    ++m_cacheGeneration;
    return true;
}

void TasFrameCache::clearEntries()
{
    m_entries.clear();
    m_bytesUsed = 0;
}

void TasFrameCache::afterFrame()
{
    // After an edit that synchronize has not yet handled, the state may rest on old input, so it
    // must not be stored. During a seek, advanceSeek does this bookkeeping itself.
    if (!m_open || m_seeking || m_inputGeneration != m_editor.lastChange().generation)
        return;
    m_videoCurrent = true;
    m_targetFrame = currentFrame();
    m_furthestFrame = std::max(m_furthestFrame, currentFrame());
    capture();
}

void TasFrameCache::capture()
{
    const quint64 frame = currentFrame();
    if (m_budget == 0 || !isCachePoint(frame) || m_entries.count(frame) != 0)
        return;
    const QByteArray state = m_coreHost.movie().startState(false);
    if (state.isEmpty() || state.size() > kStateLimit)
        return;
    Entry entry;
    // Compressed against an empty base, so an entry depends on no other and can be evicted alone.
    entry.state = rewindCompress(state, QByteArray());
    const qint64 size = accountedSize(entry);
    if (size > m_budget)
        return;
    m_bytesUsed += size;
    m_entries.emplace(frame, std::move(entry));
    // The reference is the target, not the current frame, so a long seek thins the states far from
    // where it is going.
    evict(m_targetFrame);
}

// Keeps entries within eight intervals of the reference and ever sparser ones beyond. The byte
// budget and entry limit are applied afterwards.
void TasFrameCache::evict(quint64 reference)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const quint64 d = distance(reference, it->first) / m_interval;
        bool keep = d <= 8;
        if (!keep) {
            quint64 c = 2;
            // Doubles the spacing until the distance is at most eight steps of it. With interval
            // 60 and reference 6000, frame 4800 is 20 intervals away, which gives a spacing of 4;
            // its index 80 divides by 4 and it stays. Frame 4860 gets the same spacing, but index
            // 81 does not divide and it goes.
            while ((d >> std::countr_zero(c)) > 8)
                c <<= 1;
            keep = (it->first / m_interval) % c == 0;
        }
        if (keep) {
            ++it;
        } else {
            const auto next = std::next(it);
            erase(it);
            it = next;
        }
    }
    // The map is ordered by frame, so the entry farthest from the reference is at one of the two
    // ends. On a tie the later one goes.
    while (!m_entries.empty() && (m_bytesUsed > m_budget || m_entries.size() > entryLimit)) {
        const auto first = m_entries.begin();
        const auto last = std::prev(m_entries.end());
        erase(distance(reference, first->first) > distance(reference, last->first) ? first : last);
    }
}

void TasFrameCache::setBudget(qint64 bytes)
{
    m_budget = std::max<qint64>(bytes, 0);
    evict(m_targetFrame);
}

bool TasFrameCache::restoreNearest(quint64 frame, QString* error)
{
    QByteArray state;
    quint64 restored = 0;
    // upper_bound gives the first entry after frame, so the one before it is the nearest at or
    // below. With none, the project's start state is used as frame 0.
    auto it = m_entries.upper_bound(frame);
    if (it != m_entries.begin()) {
        --it;
        state = rewindApplyDelta(it->second.state, QByteArray());
        if (state.isEmpty())
            return failText(error, "Не удалось восстановить кэш TAS.");
        restored = it->first;
    } else {
        state = m_startState;
    }
    // Cleared before the restore so that a failure does not leave the old picture marked as
    // current.
    m_videoCurrent = false;
    QString message;
    if (!m_movieSession.restoreTasState(state, restored, message, restored != 0))
        return fail(error, message);
    m_videoCurrent = restored == 0;
    if (restored == 0)
        m_coreHost.setVideoFrame(blackPixel(), m_coreHost.aspectRatio());
    return true;
}

bool TasFrameCache::replayFrame(bool render, bool keepVideo, QString* error)
{
    MovieInput applied;
    QString message;
    // The input must be in place before the frame runs, and the frame counter moves on only
    // afterwards.
    if (!m_movieSession.processFrameInput(MovieInput(), message, &applied))
        return fail(error, message);
    m_coreHost.runHiddenFrame(render, 0, keepVideo, false);
    m_movieSession.advanceFrame();
    return true;
}

// Brings the cache in line with the latest edit and may move the current position back. It costs
// little when the generation has not changed.
bool TasFrameCache::synchronize(QString* error)
{
    if (error)
        error->clear();
    if (!m_open || !m_movieSession.hasTasEditor() || !m_coreHost.gameLoaded)
        return noEditor(error);
    const TasInputChange change = m_editor.lastChange();
    if (change.generation == m_inputGeneration)
        return true;
    // m_inputGeneration is left behind here, so later calls fail the same way until the project is
    // closed and opened again.
    if (!m_editor.isOpen() || m_editor.startState() != m_startState || m_editor.description() != m_description) {
        m_seeking = false;
        m_videoCurrent = false;
        clearEntries();
        return failText(error, "Начало записи TAS изменилось. Откройте её заново.");
    }
    // lastChange describes a single edit. If the generation moved by more than one, the start of
    // the earlier edits is unknown and everything from frame 0 counts as changed.
    quint64 s = change.generation == m_inputGeneration + 1 ? change.start : 0;
    s = std::min({s, m_furthestFrame, m_editor.frameCount()});
    m_furthestFrame = s;
    // The state at frame s was reached with the inputs before s, so it stays valid; the later ones
    // do not.
    m_entries.erase(m_entries.upper_bound(s), m_entries.end());
    // The range erase above bypasses erase(), so the total is summed afresh.
    m_bytesUsed = 0;
    for (const auto& [frame, entry] : m_entries)
        m_bytesUsed += accountedSize(entry);
    ++m_cacheGeneration;
    m_seeking = false;
    m_inputGeneration = change.generation;
    if (s < currentFrame()) {
        // Restoring at or before s - 2 leaves room for two replayed frames without passing s. With
        // s = 100 and a state at 60, the position becomes 62. For s below 2 the subtraction stops
        // at 0.
        if (!restoreNearest(std::max<quint64>(s, 2) - 2, error))
            return false;
        if (!m_videoCurrent) {
            for (int i = 0; i < 2; ++i) {
                if (!replayFrame(true, i == 1, error))
                    return false;
            }
            m_videoCurrent = true;
        }
    }
    m_targetFrame = currentFrame();
    return true;
}

bool TasFrameCache::seek(quint64 target, QString* error)
{
    const VideoSuppression suppression(m_coreHost);
    if (!synchronize(error))
        return false;
    if (target > m_editor.frameCount())
        return failText(error, "Некорректный диапазон кадров TAS.");
    ++m_cacheGeneration;
    m_targetFrame = target;
    m_seeking = false;
    evict(target);
    const quint64 b = target < 2 ? 0 : target - 2;
    auto below = m_entries.upper_bound(b);
    const quint64 c = below == m_entries.begin() ? 0 : std::prev(below)->first;
    const quint64 d = currentFrame();
    // A restore is needed when the target lies behind, when the picture is stale and fewer than
    // two frames remain to renew it, or when a stored state is further along than the current
    // frame. With tall video a single step forward also goes back, so that two frames can be
    // rendered. For target 600 from frame 100, a state at 540 leaves 60 frames to replay instead
    // of 500.
    const bool restore = target < d || (!m_videoCurrent && b < d) || c > d
        || (target == d + 1 && target > 1 && m_coreHost.hasTallVideo());
    if (restore && !restoreNearest(b, error))
        return false;
    m_seeking = currentFrame() != target || !m_videoCurrent;
    return true;
}

TasSeekResult TasFrameCache::advanceSeek(QString* error, quint32 maxFrames, qint64 budgetMs)
{
    if (error)
        error->clear();
    if (!m_open)
        return TasSeekIdle;
    const VideoSuppression suppression(m_coreHost);
    const quint64 generation = m_inputGeneration;
    if (!synchronize(error))
        return TasSeekFailed;
    // synchronize has cancelled the seek and perhaps moved the position, so the caller has to call
    // seek again.
    if (generation != m_inputGeneration)
        return TasSeekReplanned;
    if (!m_seeking)
        return TasSeekIdle;
    if (maxFrames == 0 || budgetMs <= 0)
        return TasSeekContinues;
    QElapsedTimer timer;
    timer.start();
    const bool tall = m_coreHost.hasTallVideo();
    quint32 done = 0;
    while (done < maxFrames && currentFrame() < m_targetFrame) {
        const quint64 remaining = m_targetFrame - currentFrame();
        const double timeLeft = double(budgetMs) - double(timer.nsecsElapsed()) / 1e6;
        quint64 n = 1;
        // Takes as many frames as should fit in the time left, from 1 to 8, or 2 while no frame
        // has been timed.
        if (timeLeft > 0)
            n = m_frameTime == 0.0 ? 2 : quint64(std::clamp(std::floor(timeLeft / m_frameTime), 1.0, 8.0));
        else if (m_frameTime == 0.0)
            n = 2;
        quint64 count = std::min({n, quint64(maxFrames - done), remaining});
        // Tall video needs batches of at least two and no single frame left over. With 9
        // remaining, a batch of 8 becomes 7 and leaves 2; with 3 remaining, all 3 run. This may
        // exceed maxFrames slightly.
        if (tall && remaining != 1) {
            if (count > 2 && remaining - count == 1)
                --count;
            else if (count <= 2)
                count = remaining == 3 ? 3 : 2;
        } else if (!tall && !m_videoCurrent && remaining != 1 && count <= 1) {
            count = 2;
        }
        const qint64 started = timer.nsecsElapsed();
        for (quint64 i = 0; i < count; ++i) {
            // Only the last two frames of a batch are rendered, and only the last one keeps its
            // video.
            if (!replayFrame(i + 2 >= count, i + 1 == count, error)) {
                m_seeking = false;
                return TasSeekFailed;
            }
            m_furthestFrame = std::max(m_furthestFrame, currentFrame());
            capture();
        }
        done += quint32(count);
        m_videoCurrent = true;
        const double took = double(timer.nsecsElapsed() - started) / 1e6 / double(count);
        // A slower batch raises the estimate at once, while faster ones lower it by at most a
        // quarter: after 4 ms, a batch at 1 ms per frame gives 3 ms.
        m_frameTime = std::max(0.75 * m_frameTime, took);
        // Checked after the batch, so even a tiny budget makes progress; settle relies on this
        // with its budget of 1 ms.
        if (timer.elapsed() >= budgetMs)
            break;
    }
    if (currentFrame() == m_targetFrame) {
        m_seeking = false;
        return TasSeekReached;
    }
    return TasSeekContinues;
}

// Ends a seek where it stands. If the picture is stale, it first runs up to two more frames, fewer
// at the end of the recording.
bool TasFrameCache::settle(QString* error)
{
    const VideoSuppression suppression(m_coreHost);
    if (!synchronize(error))
        return false;
    if (!m_videoCurrent && m_seeking) {
        m_targetFrame = std::min(m_editor.frameCount(), currentFrame() + 2);
        if (advanceSeek(error, 2, 1) == TasSeekFailed)
            return false;
    }
    m_seeking = false;
    m_targetFrame = currentFrame();
    ++m_cacheGeneration;
    return true;
}

bool TasFrameCache::hasEntryAtCurrentFrame() const
{
    const quint64 frame = currentFrame();
    return m_open && !m_seeking && isCachePoint(frame) && m_entries.count(frame) != 0;
}

void TasFrameCache::setScriptState(const QByteArray& bytes)
{
    // Script bytes can only be attached to an existing entry; without one they are dropped.
    if (!hasEntryAtCurrentFrame())
        return;
    Entry& entry = m_entries.at(currentFrame());
    m_bytesUsed -= entry.script.capacity();
    entry.script = bytes;
    m_bytesUsed += entry.script.capacity();
    // May erase the entry just changed, so the reference must not be used after this.
    evict(m_targetFrame);
}

QByteArray TasFrameCache::scriptStateAtCurrentFrame() const
{
    if (!hasEntryAtCurrentFrame() || m_inputGeneration != m_editor.lastChange().generation)
        return {};
    return m_entries.at(currentFrame()).script;
}

TasCacheStatus TasFrameCache::status() const
{
    // Until synchronize has run, the seek, picture and furthest frame belong to old input and are
    // reported as zero.
    const bool behind = m_inputGeneration != m_editor.lastChange().generation;
    TasCacheStatus status;
    status.open = m_open ? 1 : 0;
    status.seeking = m_open && m_seeking && !behind ? 1 : 0;
    status.videoCurrent = m_open && m_videoCurrent && !behind ? 1 : 0;
    status.currentFrame = currentFrame();
    status.targetFrame = m_targetFrame;
    status.inputGeneration = m_inputGeneration;
    status.cacheGeneration = m_cacheGeneration;
    status.bytesUsed = quint64(m_bytesUsed);
    status.entryCount = m_entries.size();
    status.furthestFrame = m_open && !behind ? m_furthestFrame : 0;
    return status;
}

std::vector<quint64> TasFrameCache::entryFrames() const
{
    std::vector<quint64> frames;
    for (const auto& [frame, entry] : m_entries)
        frames.push_back(frame);
    return frames;
}
