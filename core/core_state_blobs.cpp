// Whole-machine snapshots of one console: the core state with its timing
// trailer, and the rewind state that adds the battery memories (save RAM,
// RTC and the two Sega CD backup RAM images). While a peer is linked the
// core state is the pair state of both consoles.
#include "core/core_host.h"

#include "core/link_pair_state.h"

#include "core/state_blob_format.h"

#include <array>
#include <cstring>

namespace {

constexpr qint64 kRewindHeaderV1 = 20;
constexpr qint64 kRewindHeaderV2 = 28;
const char kRewindMagicV1[] = "VCREW001";
const char kRewindMagicV2[] = "VCREW002";
constexpr quint32 kInvalidSide = 0xFFFFFFFFu;
constexpr unsigned kMaxMegaLdSides = 16;

// The four battery memories in blob order: save RAM, RTC, BRAM 0, BRAM 1.
// Lengths are the core's own unsigned sizes until they are known to fit.
struct Region {
    char* data = nullptr;
    quint64 length = 0;
};
using Regions = std::array<Region, 4>;

// Each length at most 64 MiB, a non-zero length with memory behind it, and
// the running sum within 64 MiB; the sum, or -1.
qint64 checkedRegionSum(const Regions& regions)
{
    quint64 sum = 0;
    for (const Region& region : regions) {
        if (region.length > quint64(kCoreStateLimit) || (region.length && !region.data))
            return -1;
        sum += region.length;
        if (sum > quint64(kCoreStateLimit))
            return -1;
    }
    return qint64(sum);
}

void copyRegionsOut(const Regions& regions, char* at)
{
    for (const Region& region : regions) {
        if (region.length)
            std::memcpy(at, region.data, size_t(region.length));
        at += region.length;
    }
}

void copyRegionsIn(const Regions& regions, const char* at)
{
    for (const Region& region : regions) {
        if (region.length)
            std::memcpy(region.data, at, size_t(region.length));
        at += region.length;
    }
}

} // namespace

qint64 CoreHost::linkedStateSize()
{
    if (!gameLoaded)
        return 0;
    if (peer)
        return LinkPairState::size(*this);
    CurrentCoreHostScope scope(this);
    const quint64 size = coreApi.serializeSize();
    return size > quint64(kCoreStateLimit) ? 0 : qint64(size);
}

QByteArray CoreHost::serializeState(bool withTrailer, qint64 reserveBefore, qint64 reserveAfter)
{
    QByteArray buffer;
    if (!serializeReservedState(buffer, withTrailer, reserveBefore, reserveAfter))
        return {};
    return buffer;
}

// Into buffer, whose allocation is kept when nobody else holds it and it has
// the size; otherwise a new one is allocated at the exact size, as the
// rewind history counts what a state holds by its capacity.
bool CoreHost::serializeReservedState(QByteArray& buffer, bool withTrailer, qint64 reserveBefore,
                                      qint64 reserveAfter)
{
    if (!gameLoaded)
        return false;
    const qint64 size = linkedStateSize();
    if (size == 0)
        return false;
    // Each reserve is checked against what is left before it is taken away.
    const qint64 limit = withTrailer ? kCoreStateLimit - kTimingTrailerSize : kCoreStateLimit;
    if (reserveBefore < 0 || reserveAfter < 0 || reserveBefore > limit || reserveAfter > limit - reserveBefore
        || limit - reserveBefore - reserveAfter < size)
        return false;
    const qint64 trailer = withTrailer ? kTimingTrailerSize : 0;
    const auto total = qsizetype(reserveBefore + size + trailer + reserveAfter);
    if (buffer.isDetached() && buffer.capacity() == total)
        buffer.resize(total);
    else
        buffer = QByteArray(total, Qt::Uninitialized);
    // Zeroed first: a core that writes less than the size it reported
    // leaves zeros, not old heap bytes, in every state made of it.
    std::memset(buffer.data() + reserveBefore, 0, size_t(size));
    return writeStateAt(buffer.data() + reserveBefore, size, withTrailer);
}

// The state with its trailer into a buffer kept for the next call, so that
// a state held only for a moment costs no allocation. It never leaves the
// host, so what the core does not write needs no zeroing.
bool CoreHost::serializeStateInto(QByteArray& buffer)
{
    const qint64 size = gameLoaded ? linkedStateSize() : 0;
    if (size == 0 || size > kCoreStateLimit - kTimingTrailerSize)
        return false;
    buffer.resize(qsizetype(size + kTimingTrailerSize));
    return writeStateAt(buffer.data(), size, true);
}

bool CoreHost::writeStateAt(char* at, qint64 size, bool withTrailer)
{
    if (peer) {
        if (!LinkPairState::write(*this, at, size))
            return false;
    } else {
        CurrentCoreHostScope scope(this);
        if (!coreApi.serialize(at, size_t(size)))
            return false;
    }
    if (withTrailer) {
        at += size;
        std::memcpy(at, kTimingTrailerMagic, size_t(kBlobMagicSize));
        putBigEndian64(at + 8, frameCounter);
        putBigEndian64(at + 16, quint64(emulatedTime));
    }
    return true;
}

bool CoreHost::unserializeState(const QByteArray& state)
{
    return unserializeState(state.constData(), state.size(), true);
}

bool CoreHost::unserializeState(const char* data, qint64 size, bool rollbackLinkOnFailure)
{
    ++machineEpoch;
    const qint64 stateSize = linkedStateSize();
    if (!gameLoaded || stateSize == 0 || !data)
        return false;
    quint64 frames = 0;
    quint64 time = 0;
    if (size == stateSize + kTimingTrailerSize) {
        const char* trailer = data + stateSize;
        if (!hasMagic(trailer, kTimingTrailerMagic))
            return false;
        frames = bigEndian64(trailer + 8);
        time = bigEndian64(trailer + 16);
    } else if (size != stateSize) {
        return false;
    }
    spriteHintFrame = QImage();
    if (peer) {
        if (!LinkPairState::restore(*this, data, stateSize, rollbackLinkOnFailure))
            return false;
    } else {
        {
            CurrentCoreHostScope scope(this);
            if (!coreApi.unserialize(data, size_t(stateSize)))
                return false;
        }
        if (megaLdSideInvalid())
            return false;
        applyControllers(false);
    }
    frameCounter = frames;
    emulatedTime = qint64(time);
    if (!presentationMuted)
        m_debugger.markDiscontinuity(3);
    return true;
}

// A MegaLD core that reports no valid current side after a restore; the
// side index is unsigned, so an invalid side is the all-ones value.
bool CoreHost::megaLdSideInvalid()
{
    if (!megaLdLoaded || !coreApi.megaldSides || !coreApi.megaldSide || !coreApi.megaldSelectSide)
        return false;
    CurrentCoreHostScope scope(this);
    const unsigned sides = coreApi.megaldSides();
    const unsigned side = coreApi.megaldSide();
    const quint32 current = sides <= kMaxMegaLdSides && side < sides ? side : kInvalidSide;
    return current == kInvalidSide;
}

vcore_get_bram_fn CoreHost::bramReader() const
{
    return coreApi.getBramRaw ? coreApi.getBramRaw : coreApi.getBram;
}

// False when there is no reader or the core has no such image; the path
// the reader reports is not needed here.
bool CoreHost::readBramImage(unsigned index, BramImage* image)
{
    *image = BramImage {};
    const vcore_get_bram_fn reader = bramReader();
    if (!reader)
        return false;
    void* data = nullptr;
    size_t size = 0;
    const char* path = nullptr;
    CurrentCoreHostScope scope(this);
    if (!reader(index, &data, &size, &path))
        return false;
    image->data = static_cast<char*>(data);
    image->size = size;
    return true;
}

QByteArray CoreHost::rewindState()
{
    QByteArray buffer;
    if (!rewindStateInto(buffer))
        return {};
    return buffer;
}

bool CoreHost::rewindStateInto(QByteArray& buffer)
{
    if (!gameLoaded)
        return false;
    Regions regions;
    {
        CurrentCoreHostScope scope(this);
        regions[0] = {static_cast<char*>(coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM)), saveRamSize};
        regions[1] = {static_cast<char*>(coreApi.getMemoryData(VCORE_MEMORY_RTC)), rtcSize};
    }
    if (bramReader() && isSegaCdActive()) {
        for (unsigned index = 0; index < 2; ++index) {
            BramImage image;
            if (readBramImage(index, &image))
                regions[2 + index] = {image.data, quint64(image.size)};
        }
        if (coreApi.getBramRaw && regions[2].length == 0)
            return false;
    }
    const qint64 memories = checkedRegionSum(regions);
    if (memories < 0)
        return false;
    const bool withBram = regions[2].length || regions[3].length;
    const qint64 header = withBram ? kRewindHeaderV2 : kRewindHeaderV1;
    if (!serializeReservedState(buffer, true, header, memories))
        return false;
    const qint64 stateLength = buffer.size() - header - memories;
    char* at = buffer.data();
    std::memcpy(at, withBram ? kRewindMagicV2 : kRewindMagicV1, size_t(kBlobMagicSize));
    putBigEndian32(at + 8, quint32(stateLength));
    for (int index = 0; index < (withBram ? 4 : 2); ++index)
        putBigEndian32(at + 12 + 4 * index, quint32(regions[size_t(index)].length));
    copyRegionsOut(regions, at + header + stateLength);
    return true;
}

bool CoreHost::loadRewindState(const QByteArray& blob)
{
    if (!gameLoaded || blob.size() < kRewindHeaderV1 || blob.size() > kCoreStateLimit)
        return false;
    const char* at = blob.constData();
    const bool withBram = hasMagic(at, kRewindMagicV2);
    if (withBram ? blob.size() < kRewindHeaderV2 : !hasMagic(at, kRewindMagicV1))
        return false;
    const qint64 header = withBram ? kRewindHeaderV2 : kRewindHeaderV1;
    const qint64 stateLength = bigEndian32(at + 8);
    const std::array<quint64, 4> lengths {bigEndian32(at + 12), bigEndian32(at + 16),
                                          withBram ? bigEndian32(at + 20) : 0u, withBram ? bigEndian32(at + 24) : 0u};
    if (lengths[0] != saveRamSize || lengths[1] != rtcSize
        || quint64(blob.size()) != quint64(header + stateLength) + lengths[0] + lengths[1] + lengths[2] + lengths[3])
        return false;

    // The memories are checked before the restore and again after it: the
    // restored state may have moved them. The state in force is kept to go
    // back to, so that a refused load changes nothing.
    Regions regions;
    const auto takeMemories = [&] {
        {
            CurrentCoreHostScope scope(this);
            regions[0] = {static_cast<char*>(coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM)), lengths[0]};
            regions[1] = {static_cast<char*>(coreApi.getMemoryData(VCORE_MEMORY_RTC)), lengths[1]};
        }
        for (unsigned index = 0; withBram && index < 2; ++index) {
            const quint64 stored = lengths[2 + index];
            BramImage image;
            if (bramReader()) {
                readBramImage(index, &image);
                if (quint64(image.size) != stored || (stored && !image.data))
                    return false;
            } else if (stored) {
                return false;
            }
            regions[2 + index] = {image.data, stored};
        }
        return (!lengths[0] || regions[0].data) && (!lengths[1] || regions[1].data);
    };
    if (!takeMemories() || !serializeStateInto(m_stateBeforeRewindLoad))
        return false;
    if (!unserializeState(at + header, stateLength, true) || !takeMemories()) {
        unserializeState(m_stateBeforeRewindLoad);
        return false;
    }
    copyRegionsIn(regions, at + header + stateLength);
    audioBuffer.resize(0);
    return true;
}
