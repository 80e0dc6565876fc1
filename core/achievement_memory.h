#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class CoreHost;
struct rc_libretro_memory_regions_t;

// The memory regions of one console id, as rcheevos lays them out.
struct AchievementMemoryRegions;

// An "VCACHS01" snapshot of the achievement memory: magic, region count n
// (1-32), data size D, per region its size and the offset of its bytes in
// the data area (0xFFFFFFFF without data), then the D bytes; big-endian.
namespace AchievementMemorySnapshot {

inline constexpr qint64 kMemoryLimit = 1048576;

bool write(const rc_libretro_memory_regions_t& regions, QByteArray& blob);
// Bytes read at address as from the live console; 0 for an invalid blob.
quint32 read(const QByteArray& blob, quint32 address, quint8* buffer, quint32 count);

} // namespace AchievementMemorySnapshot

quint32 readAchievementMemorySnapshot(const QByteArray& blob, quint32 address, quint8* buffer, quint32 count);

// A console's memory as the achievements runtime reads it: the rcheevos
// regions built on demand from the core's memory descriptors for the game's
// console id, kept until the core announces a new map, the console is reset
// or the game leaves; and the game's hash, kept until the medium changes. A
// map that cannot be built reads as no bytes.
class AchievementMemory {
public:
    explicit AchievementMemory(CoreHost& host) : m_host(host) {}

    // 0 without a game or with a MegaLD game.
    quint32 consoleId();
    bool ensureMap();
    // Drops the regions and forgets the console id they were built for.
    void releaseMap();
    bool isMapBuilt() const { return m_mapBuilt; }
    // Bytes copied from the console's memory at an achievement address.
    quint32 read(quint32 address, quint8* buffer, quint32 count);
    // The memory as a snapshot blob; false (blob empty) when it cannot be made.
    bool snapshot(QByteArray& blob);

    // The RetroAchievements hash of the loaded game (cached); empty with the
    // reason in error.
    QString gameHash(QString* error);
    bool hasGameHash() const { return !m_gameHash.isEmpty(); }
    void forgetGameHash() { m_gameHash.clear(); }
    // Empty when hardcore may start, else the first reason.
    QString checkHardcoreRequirements() const;

private:
    CoreHost& m_host;
    bool m_mapBuilt = false;
    quint32 m_mapConsoleId = 0;
    std::shared_ptr<AchievementMemoryRegions> m_regions; // while m_mapBuilt
    QString m_gameHash;
};
