#pragma once

#include "recording/movie_input.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <deque>
#include <functional>

// One input recording in memory: its description and start state, the input
// of every frame as runs of identical frames, an optional continuation point
// and the identity (UUID and start digest) that checkpoints and slots belong
// to. A plain value without locking; one thread uses it at a time.
class MovieTape {
public:
    static constexpr quint64 frameLimit = 1'000'000'000;
    // 64 MiB of run store at 104 bytes a run.
    static constexpr qsizetype runLimit = 645'277;
    // Files and checkpoints may carry more runs than a recording makes.
    static constexpr quint32 storedRunLimit = 1'048'576;
    static constexpr qsizetype descriptionLimit = 4 * 1024 * 1024;
    static constexpr qsizetype stateLimit = 32 * 1024 * 1024;

    using RunCallback = std::function<bool(const MovieInput&, quint64 frames)>;
    using CheckpointCallback = std::function<bool()>;

    static constexpr qsizetype maxRuns() { return runLimit; }

    bool create(const QJsonObject& description, const QByteArray& startState, QString& error);
    void clear();
    // No UUID: the tape holds no recording.
    bool isEmpty() const { return uuid.size() != 16; }

    bool appendFrame(const MovieInput& input, QString& error);
    bool appendRun(const MovieInput& input, quint64 count, QString& error);
    bool inputAt(quint64 frame, MovieInput& out) const;
    bool forEachRun(quint64 firstFrame, quint64 frames, const RunCallback& callback) const;
    bool truncate(quint64 frames);
    bool branchAt(quint64 frames, QString& error);
    bool setContinuation(const QByteArray& state, quint64 frame, QString& error);
    quint64 framesSinceReset(quint64 position) const;
    bool hasPrefix(const std::deque<MovieInputRun>& other, quint64 frames) const;

    // The ".vcm" file and the checkpoint forms (movie_tape_formats.cpp).
    void encodeRuns(QByteArray& out, quint64 frames, quint32 version) const;
    static bool decodeRuns(QByteArrayView encoded, quint32 runCount, quint64 frameCount, quint32 version,
                           std::deque<MovieInputRun>& out, QString& error);
    bool save(const QString& path, QString& error, bool createNew = false, bool replaceOtherRecording = false) const;
    bool load(const QString& path, QString& error);
    QByteArray checkpoint(quint64 frame, QString& error, qint64 byteBudget = -1) const;
    bool applyCheckpoint(const QByteArray& bytes, quint64& frame, bool verifyOnly, QString& error,
                         const CheckpointCallback& callback = {});

    // The whole ".vcm" file of the tape.
    QByteArray fileBytes() const;
    qsizetype runCount() const { return qsizetype(runs.size()); }

    QJsonObject description;
    QByteArray descriptionJson;
    QByteArray startState;
    QByteArray continuationState;
    quint64 continuationFrame = 0;
    QByteArray startDigest;
    QByteArray uuid;
    std::deque<MovieInputRun> runs;
    quint64 frameCount = 0;
    bool extendedInput = false;

private:
    // SHA-256 over the description JSON and the start state, as one stream.
    static QByteArray startDigestOf(QByteArrayView descriptionJson, QByteArrayView startState);
    std::deque<MovieInputRun>::const_iterator runHolding(quint64 frame) const;
    void clearContinuation();
};
