// Whole-machine snapshots of one console: the core state with its timing
// trailer, and the rewind state that adds the battery memories. The Sega CD
// backup RAM images and the linked pair are not captured here yet.
#include "core/core_host.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr qint64 kStateLimit = 67108864; // 64 MiB
constexpr qint64 kTrailerSize = 24;
constexpr qint64 kRewindHeaderSize = 20;
const char kTrailerMagic[] = "VCTIMER1";
const char kRewindMagic[] = "VCREW001";
constexpr qint64 kMagicSize = 8;

struct Region {
    char* data;
    qint64 length;
};

void putU32(char* at, quint32 value)
{
    qToBigEndian(value, at);
}

void putU64(char* at, quint64 value)
{
    qToBigEndian(value, at);
}

quint32 getU32(const char* at)
{
    return qFromBigEndian<quint32>(at);
}

quint64 getU64(const char* at)
{
    return qFromBigEndian<quint64>(at);
}

} // namespace

qint64 CoreHost::linkedStateSize()
{
    if (!gameLoaded)
        return 0;
    CurrentCoreHostScope scope(this);
    const qint64 size = qint64(coreApi.serializeSize());
    return size > kStateLimit ? 0 : size;
}

QByteArray CoreHost::serializeState(bool withTrailer, qint64 reserveBefore, qint64 reserveAfter)
{
    if (!gameLoaded || reserveBefore < 0 || reserveAfter < 0)
        return {};
    const qint64 size = linkedStateSize();
    if (size == 0)
        return {};
    const qint64 limit = withTrailer ? kStateLimit - kTrailerSize : kStateLimit;
    if (limit - reserveBefore - reserveAfter < size)
        return {};
    const qint64 trailer = withTrailer ? kTrailerSize : 0;
    QByteArray buffer(qsizetype(reserveBefore + size + trailer + reserveAfter), '\0');
    {
        CurrentCoreHostScope scope(this);
        if (!coreApi.serialize(buffer.data() + reserveBefore, size_t(size)))
            return {};
    }
    if (withTrailer) {
        char* at = buffer.data() + reserveBefore + size;
        std::memcpy(at, kTrailerMagic, kMagicSize);
        putU64(at + 8, frameCounter);
        putU64(at + 16, quint64(emulatedTime));
    }
    return buffer;
}

bool CoreHost::unserializeState(const QByteArray& state)
{
    return unserializeState(state.constData(), state.size(), true);
}

bool CoreHost::unserializeState(const char* data, qint64 size, bool)
{
    ++machineEpoch;
    const qint64 stateSize = linkedStateSize();
    if (!gameLoaded || stateSize == 0 || !data)
        return false;
    quint64 frames = 0;
    quint64 time = 0;
    if (size == stateSize + kTrailerSize) {
        const char* trailer = data + stateSize;
        if (std::memcmp(trailer, kTrailerMagic, kMagicSize) != 0)
            return false;
        frames = getU64(trailer + 8);
        time = getU64(trailer + 16);
    } else if (size != stateSize) {
        return false;
    }
    spriteHintFrame = QImage();
    {
        CurrentCoreHostScope scope(this);
        if (!coreApi.unserialize(data, size_t(stateSize)))
            return false;
    }
    frameCounter = frames;
    emulatedTime = qint64(time);
    if (!presentationMuted)
        markDebugDiscontinuity(3);
    return true;
}

QByteArray CoreHost::rewindState()
{
    if (!gameLoaded)
        return {};
    CurrentCoreHostScope scope(this);
    Region regions[2] = {
        {static_cast<char*>(coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM)), qint64(saveRamSize)},
        {static_cast<char*>(coreApi.getMemoryData(VCORE_MEMORY_RTC)), qint64(rtcSize)},
    };
    qint64 memories = 0;
    for (const Region& region : regions) {
        if (region.length > kStateLimit || (region.length && !region.data))
            return {};
        memories += region.length;
        if (memories > kStateLimit)
            return {};
    }
    QByteArray buffer = serializeState(true, kRewindHeaderSize, memories);
    if (buffer.isEmpty())
        return {};
    const qint64 stateLength = buffer.size() - kRewindHeaderSize - memories;
    char* at = buffer.data();
    std::memcpy(at, kRewindMagic, kMagicSize);
    putU32(at + 8, quint32(stateLength));
    putU32(at + 12, quint32(regions[0].length));
    putU32(at + 16, quint32(regions[1].length));
    at += kRewindHeaderSize + stateLength;
    for (const Region& region : regions) {
        if (region.length)
            std::memcpy(at, region.data, size_t(region.length));
        at += region.length;
    }
    return buffer;
}

bool CoreHost::loadRewindState(const QByteArray& blob)
{
    if (!gameLoaded || blob.size() < kRewindHeaderSize || blob.size() > kStateLimit)
        return false;
    if (!blob.startsWith(kRewindMagic))
        return false;
    const qint64 stateLength = getU32(blob.constData() + 8);
    const qint64 saveLength = getU32(blob.constData() + 12);
    const qint64 rtcLength = getU32(blob.constData() + 16);
    if (saveLength != qint64(saveRamSize) || rtcLength != qint64(rtcSize)
        || blob.size() != kRewindHeaderSize + stateLength + saveLength + rtcLength)
        return false;
    CurrentCoreHostScope scope(this);
    char* saveRam = static_cast<char*>(coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM));
    char* rtc = static_cast<char*>(coreApi.getMemoryData(VCORE_MEMORY_RTC));
    if ((saveLength && !saveRam) || (rtcLength && !rtc))
        return false;
    if (!unserializeState(blob.constData() + kRewindHeaderSize, stateLength, true))
        return false;
    const char* memories = blob.constData() + kRewindHeaderSize + stateLength;
    if (saveLength)
        std::memcpy(saveRam, memories, size_t(saveLength));
    if (rtcLength)
        std::memcpy(rtc, memories + saveLength, size_t(rtcLength));
    audioBuffer.resize(0);
    return true;
}
