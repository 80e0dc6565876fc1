/*
 * Packs a core state and achievement progress into one array and cuts it apart again. The magic
 * tells split which form it holds, so wrap can hand back a bare core state without copying or
 * framing it when there is no progress.
 */
#include "session/rewind_state_blob.h"

#include <QtEndian>

#include <cstring>

namespace RewindStateBlob {

namespace {

constexpr char kMagic[] = "VCACHRW1";
constexpr qsizetype kMagicSize = 8;

} // namespace

QByteArray wrap(const QByteArray& coreState, const QByteArray& achievementProgress)
{
    if (achievementProgress.isEmpty())
        return coreState;
    QByteArray blob;
    wrapInto(blob, coreState, achievementProgress);
    return blob;
}

void wrapInto(QByteArray& blob, const QByteArray& coreState, const QByteArray& achievementProgress)
{
    // Lengths C = 100 and A = 20 give 136 bytes, with the progress at offset 116.
    blob.resize(kHeaderSize + coreState.size() + achievementProgress.size());
    char* at = blob.data();
    std::memcpy(at, kMagic, kMagicSize);
    qToBigEndian(quint32(coreState.size()), at + 8);
    qToBigEndian(quint32(achievementProgress.size()), at + 12);
    std::memcpy(at + kHeaderSize, coreState.constData(), size_t(coreState.size()));
    std::memcpy(at + kHeaderSize + coreState.size(), achievementProgress.constData(),
                size_t(achievementProgress.size()));
}

bool split(const QByteArray& blob, QByteArray& coreState, QByteArray& achievementProgress)
{
    if (!blob.startsWith(QByteArrayView(kMagic, kMagicSize))) {
        coreState = blob;
        achievementProgress.clear();
        return true;
    }
    if (blob.size() < kHeaderSize)
        return false;
    const qint64 coreLength = qFromBigEndian<quint32>(blob.constData() + 8);
    const qint64 achievementLength = qFromBigEndian<quint32>(blob.constData() + 12);
    // The sum is taken in 64 bits, so two large 32-bit lengths cannot wrap into a match.
    if (achievementLength > kAchievementLimit || blob.size() != kHeaderSize + coreLength + achievementLength)
        return false;
    // blob must not be coreState itself, which is replaced before the second cut.
    coreState = blob.mid(kHeaderSize, coreLength);
    achievementProgress = blob.mid(kHeaderSize + coreLength);
    return true;
}

} // namespace RewindStateBlob
