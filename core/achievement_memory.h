#pragma once

#include <QByteArray>
#include <QString>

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
// The RetroAchievements hash of the loaded game (cached); empty with the
// reason in error.
QString achievementGameHash(CoreHost& host, QString* error);
