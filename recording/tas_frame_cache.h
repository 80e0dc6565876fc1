/*
 * Declares the state cache behind seeking in the TAS editor, together with its status record and
 * the results of a seek slice. A project is opened, afterFrame feeds the cache during normal
 * running, and seek followed by repeated advanceSeek calls moves the position. The core, session
 * and editor are held by reference and must outlive the cache, whose destructor still closes the
 * session.
 */
#pragma once

#include "session/rewind_codec.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <map>

class CoreHost;
class MovieSession;
class TasInputEditor;

// A plain copy of the state at one moment. The first three are flags of 0 or 1.
struct TasCacheStatus {
    quint8 open = 0;
    quint8 seeking = 0;
    quint8 videoCurrent = 0;
    quint64 currentFrame = 0;
    quint64 targetFrame = 0;
    quint64 inputGeneration = 0;
    quint64 cacheGeneration = 0;
    quint64 bytesUsed = 0;
    quint64 entryCount = 0;
    quint64 furthestFrame = 0;
};

enum TasSeekResult : int {
    TasSeekIdle = 0,
    TasSeekContinues = 1,
    TasSeekReached = 2,
    // The input changed since the last call and the seek was dropped; a new seek is needed to go
    // on.
    TasSeekReplanned = 3,
    TasSeekFailed = 4,
};

// States of the open TAS project at regular frames, for seeking. A seek
// restores the nearest state at or before its target and replays the rest in
// short slices with presentation suppressed. Emulation thread only.
class TasFrameCache {
public:
    TasFrameCache(CoreHost& coreHost, MovieSession& movieSession, TasInputEditor& editor, qint64 budget,
                  quint64 interval);
    ~TasFrameCache();

    TasFrameCache(const TasFrameCache&) = delete;
    TasFrameCache& operator=(const TasFrameCache&) = delete;

    bool open(QString* error);
    bool close(QString* error, bool unloadGame);
    void afterFrame();
    void capture();
    void evict(quint64 reference);
    void setBudget(qint64 bytes);
    void clearEntries();
    bool restoreNearest(quint64 frame, QString* error);
    bool synchronize(QString* error);
    bool seek(quint64 frame, QString* error);
    TasSeekResult advanceSeek(QString* error, quint32 maxFrames, qint64 budgetMs);
    bool settle(QString* error);
    bool hasEntryAtCurrentFrame() const;
    void setScriptState(const QByteArray& bytes);
    QByteArray scriptStateAtCurrentFrame() const;
    TasCacheStatus status() const;

    // The frames of the entries, in order (for tests and figures).
    std::vector<quint64> entryFrames() const;

    // Flat charge for each entry on top of its state and script bytes.
    static constexpr qint64 entryOverhead = 136;
    static constexpr size_t entryLimit = 4096;

private:
    struct Entry {
        RewindBlob state;
        QByteArray script;
    };

    static qint64 accountedSize(const Entry& entry);
    void erase(std::map<quint64, Entry>::iterator it);
    quint64 currentFrame() const;
    bool replayFrame(bool render, bool keepVideo, QString* error);
    bool isCachePoint(quint64 frame) const;

    CoreHost& m_coreHost;
    MovieSession& m_movieSession;
    TasInputEditor& m_editor;
    QByteArray m_startState;
    QJsonObject m_description;
    // Keyed by frame. Its order is what restoring and evicting rely on to find neighbours and the
    // farthest entry.
    std::map<quint64, Entry> m_entries;
    qint64 m_budget = 0;
    qint64 m_bytesUsed = 0;
    quint64 m_interval = 1;
    // The editor generation that the entries match; a different one in the editor means
    // synchronize has work to do.
    quint64 m_inputGeneration = 0;
    quint64 m_targetFrame = 0;
    quint64 m_cacheGeneration = 0;
    // Highest frame reached with the present input. An edit pulls it back to at most the start of
    // the change.
    quint64 m_furthestFrame = 0;
    // Estimated milliseconds per replayed frame; 0 until the first batch has been timed.
    double m_frameTime = 0.0;
    bool m_open = false;
    bool m_seeking = false;
    bool m_videoCurrent = false;
};
