#pragma once

#include <QByteArray>

// One captured rewind state: the core part alone, or, when achievement
// progress goes with it, "VCACHRW1", the big-endian 32-bit lengths C and A,
// then C bytes of core state and A bytes of achievement progress.
namespace RewindStateBlob {

inline constexpr qsizetype kHeaderSize = 16;
inline constexpr qint64 kAchievementLimit = 2097152;

// The core part alone when the achievement part is empty.
QByteArray wrap(const QByteArray& coreState, const QByteArray& achievementProgress);
// The wrapper of a non-empty achievement part into blob, reusing its
// allocation when nobody else holds it.
void wrapInto(QByteArray& blob, const QByteArray& coreState, const QByteArray& achievementProgress);
// A blob without the magic is a core part with no achievement part. False
// for a wrapper that is cut short, whose lengths do not add up or whose
// achievement part is over the limit.
bool split(const QByteArray& blob, QByteArray& coreState, QByteArray& achievementProgress);

} // namespace RewindStateBlob
