#pragma once

#include "debug/debug_coverage_types.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class DebugCoverageExport;

// Two bits per byte of every recorded memory source: executed and read,
// with per-source counters and the bytes no source takes. Lives on the
// emulation thread; the core reports accesses through
// coverageAccessCallback while a frame runs. A refused allocation leaves
// the previous dataset and its capture as they were.
class DebugCoverageMap {
public:
    static constexpr quint64 kMaxCellBytes = 67108864;
    static constexpr int kSlots = 64;

    // hiddenFrames: the owner's flag of frames run without presentation,
    // during which accesses are not recorded.
    explicit DebugCoverageMap(const bool* hiddenFrames = nullptr);
    ~DebugCoverageMap();
    DebugCoverageMap(const DebugCoverageMap&) = delete;
    DebugCoverageMap& operator=(const DebugCoverageMap&) = delete;

    void recordAccess(const CoverageAccessEvent& event);
    bool hiddenFrames() const { return m_hiddenFrames && *m_hiddenFrames; }
    // Installs a new dataset from the selected descriptors and starts it.
    bool allocate(const QList<CoverageSourceDescriptor>& descriptors, const QString& gameName,
                  const QByteArray& contentDigest, QString& error);
    // Zeroes what was recorded; sources and cell store stay.
    void clear();
    QList<DebugCoverageSource> sources() const;
    // Up to min(count, 256) cell values of a source from offset.
    QByteArray pageBytes(quint32 sourceId, quint32 offset, quint32 count) const;

    // Exports a copy of the dataset to a new file on a thread of its own.
    bool startExport(const QString& path, QString& error);
    bool isExporting() const;
    QString exportStatusText() const;
    // Waits for a running export.
    void finishExport();

    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    bool dirty() const { return m_dirty; }
    quint64 revision() const { return m_revision; }
    quint64 unknownCode() const { return m_unknownCode; }
    quint64 unknownData() const { return m_unknownData; }
    const std::vector<quint8>& cells() const { return m_cells; }
    const QString& gameName() const { return m_gameName; }
    const QByteArray& contentDigest() const { return m_contentDigest; }

    // What the console side keeps about the dataset's capture.
    struct Capture {
        qint32 console = 0; // 0 the owner, 1 its link peer
        quint32 execSelection = 0;
        quint32 readSelection = 0;
        quint64 datasetId = 0;
        quint64 discontinuities = 0;
        bool bound = false;
        bool rebindNeeded = false;
        bool hasDataset = false;
        QString gamePath;
        QString message; // why a hardware change stopped the capture
    };
    Capture capture;

private:
    struct Slot {
        DebugCoverageSource source;
        quint64 packedOffset = 0;
    };
    using Slots = std::array<Slot, kSlots>;

    static bool placeDescriptors(const QList<CoverageSourceDescriptor>& descriptors, Slots& placed, QString& error);
    void empty();

    const bool* m_hiddenFrames;
    Slots m_slots {};
    std::vector<quint8> m_cells;
    QString m_gameName;
    QByteArray m_contentDigest;
    std::unique_ptr<DebugCoverageExport> m_export;
    quint64 m_revision = 0;
    quint64 m_unknownCode = 0;
    quint64 m_unknownData = 0;
    bool m_active = false;
    bool m_dirty = false;
};

// The function the core calls with each access; user is the map.
void coverageAccessCallback(void* user, const void* event);
