/*
 * Edits and queries a recording held as runs of equal input. Each run stores only the frame just
 * past its last one, so it starts where the run before it ends, and the last end equals
 * frameCount. Appending merges equal neighbours, which keeps the runs in one canonical form that
 * searching and prefix comparison build on. A change to the frames drops the continuation state,
 * and branching also gives the recording a new UUID.
 */
#include "recording/movie_tape.h"

#include "app/failure.h"

#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

namespace {

QByteArray freshUuid()
{
    return QUuid::createUuid().toRfc4122();
}

void fillText(QString& error, const char* text)
{
    error = translateText(QString::fromUtf8(text));
}

} // namespace

bool MovieTape::create(const QJsonObject& newDescription, const QByteArray& newStartState, QString& error)
{
    error.clear();
    const QByteArray json = QJsonDocument(newDescription).toJson(QJsonDocument::Compact);
    if (json.isEmpty() || json.size() > descriptionLimit || newStartState.isEmpty()
        || newStartState.size() > stateLimit) {
        fillText(error, "Недопустимый размер описания или начального состояния записи.");
        return false;
    }
    // Reached only after the checks, so a refused call keeps the old recording. The arguments must
    // not be this tape's own fields, which are emptied here.
    clear();
    description = newDescription;
    descriptionJson = json;
    startState = newStartState;
    startDigest = startDigestOf(descriptionJson, startState);
    uuid = freshUuid();
    return true;
}

void MovieTape::clear()
{
    description = {};
    descriptionJson.clear();
    startState.clear();
    continuationState.clear();
    continuationFrame = 0;
    startDigest.clear();
    uuid.clear();
    runs.clear();
    frameCount = 0;
    extendedInput = false;
}

void MovieTape::clearContinuation()
{
    if (!continuationState.isEmpty())
        continuationState = QByteArray();
    continuationFrame = 0;
}

bool MovieTape::appendFrame(const MovieInput& input, QString& error)
{
    error.clear();
    if (isEmpty() || !input.isValid()) {
        fillText(error, "Некорректный ввод кадра записи.");
        return false;
    }
    if (frameCount >= frameLimit) {
        fillText(error, "Достигнут предел числа кадров записи.");
        return false;
    }
    if (!runs.empty() && runs.back().input == input) {
        ++runs.back().end;
    } else {
        if (qsizetype(runs.size()) >= runLimit) {
            fillText(error, "Достигнут предел памяти записи ввода.");
            return false;
        }
        // The end is exclusive: inputs A, A, B on a new tape give A ending at 2 and B at 3.
        runs.push_back({input, frameCount + 1});
        // Later truncation does not reset this flag.
        if (input.extension[0] != 0)
            extendedInput = true;
    }
    ++frameCount;
    clearContinuation();
    return true;
}

bool MovieTape::appendRun(const MovieInput& input, quint64 count, QString& error)
{
    error.clear();
    // Testing count alone first keeps the sum from wrapping.
    if (count == 0 || count > frameLimit || frameCount + count > frameLimit) {
        fillText(error, "Некорректная длина участка записи.");
        return false;
    }
    // One frame goes through the full checks and leaves the right run at the back; the rest only
    // lengthens it. Five frames on a tape of 10 give 11, then 15.
    if (!appendFrame(input, error))
        return false;
    runs.back().end += count - 1;
    frameCount += count - 1;
    return true;
}

// Finds the first run ending after the frame. With ends 10 and 25, frame 9 is in the first run, 10
// in the second, and 25 gives end().
std::deque<MovieInputRun>::const_iterator MovieTape::runHolding(quint64 frame) const
{
    return std::upper_bound(runs.begin(), runs.end(), frame,
                            [](quint64 value, const MovieInputRun& run) { return value < run.end; });
}

bool MovieTape::inputAt(quint64 frame, MovieInput& out) const
{
    if (isEmpty() || frame >= frameCount)
        return false;
    out = runHolding(frame)->input;
    return true;
}

bool MovieTape::forEachRun(quint64 firstFrame, quint64 frames, const RunCallback& callback) const
{
    if (isEmpty() || !callback || firstFrame > frameCount || frames > frameCount - firstFrame)
        return false;
    if (frames == 0)
        return true;
    const quint64 last = firstFrame + frames;
    quint64 position = firstFrame;
    for (auto run = runHolding(firstFrame); run != runs.end() && position < last; ++run) {
        // The first and last runs may be covered in part: with ends 10 and 25, 10 frames from
        // frame 5 are reported as 5 and 5. The callback must not change the runs being walked.
        const quint64 end = std::min(run->end, last);
        if (!callback(run->input, end - position))
            return false;
        position = end;
    }
    return true;
}

bool MovieTape::truncate(quint64 frames)
{
    if (isEmpty() || frames > frameCount)
        return false;
    if (frames == frameCount)
        return true;
    if (frames == 0) {
        runs.clear();
    } else {
        // Turns the const iterator into a mutable one by its index.
        auto holding = runs.begin() + (runHolding(frames - 1) - runs.cbegin());
        holding->end = frames;
        runs.erase(holding + 1, runs.end());
    }
    frameCount = frames;
    clearContinuation();
    return true;
}

bool MovieTape::branchAt(quint64 frames, QString& error)
{
    error.clear();
    if (!truncate(frames)) {
        fillText(error, "Недопустимая позиция ответвления записи.");
        return false;
    }
    uuid = freshUuid();
    // Needed when nothing was cut: truncate then returns early and keeps the continuation.
    clearContinuation();
    return true;
}

bool MovieTape::setContinuation(const QByteArray& state, quint64 frame, QString& error)
{
    error.clear();
    if (isEmpty() || state.isEmpty() || state.size() > stateLimit || frame > frameCount) {
        fillText(error, "Недопустимое состояние для продолжения записи.");
        return false;
    }
    continuationState = state;
    continuationFrame = frame;
    return true;
}

quint64 MovieTape::framesSinceReset(quint64 position) const
{
    if (isEmpty() || position == 0 || position > frameCount)
        return 0;
    auto run = runHolding(position - 1);
    while (true) {
        // Bit 0 of events marks a reset, and each frame of such a run has it, so counting starts
        // at the run's last frame, inclusive. With that run ending at 11, position 15 gives 15 -
        // 11 + 1 = 5. Without a reset the whole position is returned.
        if (run->input.events & 1) {
            const quint64 end = std::min(run->end, position);
            return position - end + 1;
        }
        if (run == runs.begin())
            return position;
        --run;
    }
}

// Compares run by run, which works because equal neighbours are merged on both sides. The other
// runs must add up to frames, as decodeRuns ensures. Ends 10 and 15 match a tape with ends 10 and
// 25 at frame 15.
bool MovieTape::hasPrefix(const std::deque<MovieInputRun>& other, quint64 frames) const
{
    if (frameCount < frames || other.size() > runs.size())
        return false;
    auto mine = runs.begin();
    for (const MovieInputRun& run : other) {
        if (!(run.input == mine->input) || run.end != std::min(mine->end, frames))
            return false;
        ++mine;
    }
    return true;
}
