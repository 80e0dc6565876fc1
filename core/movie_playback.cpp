// Recording start states ("VCMOV002", "VCMOV001" read alike): a 128-byte
// header naming the game and the core behaviour, then the core state and the
// battery memories. A load that the core refuses, or that leaves the
// memories changed, returns to the state in force before it. The network
// start state is the same blob carrying the network compatibility digest.
#include "core/movie_playback.h"

#include "core/core_host.h"
#include "recording/movie_input.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/recording_option_set.h"
#include "core/state_blob_format.h"

#include <array>

namespace {

// Magic at 0, content digest at 8, contract digest at 40, five lengths at 72 to 91, mask at 92 and
// body digest at 96: 96 + 32 = 128.
constexpr qint64 kHeaderSize = 128;
constexpr qint64 kStartStateLimit = 134217728; // 128 MiB
constexpr quint64 kBramImageLimit = 1048576; // 1 MiB
constexpr qint64 kDigestOffset = 96;
const char kMagicV1[] = "VCMOV001";
const char kMagicV2[] = "VCMOV002";

const char* const kOtherGame = "Состояние записи относится к другой игре или имеет неизвестный формат.";
const char* const kDamaged = "Состояние записи повреждено или несовместимо.";
const char* const kMemoryUnavailable = "Память сохранения записи недоступна.";
const char* const kBramMismatch = "BRAM записи несовместима с текущим ядром.";
const char* const kMemoryChanged = "Память записи изменилась при загрузке состояния.";
const char* const kMemoryChangedLost = "Память записи изменилась; восстановить прежнее состояние не удалось.";

// Offsets of the five lengths and the mask.
constexpr qint64 kStateLengthAt = 72;
constexpr qint64 kSaveRamLengthAt = 76;
constexpr qint64 kRtcLengthAt = 80;
constexpr qint64 kBramLengthAt = 84;
constexpr qint64 kMaskAt = 92;

// Covers only the bytes after the header, so header fields can be replaced without a new digest;
// the network state depends on this. The blob must hold at least the header.
QByteArray bodyDigest(QByteArrayView blob)
{
    return blobSha256(blob.sliced(kHeaderSize));
}

bool isZero(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (byte != 0)
            return false;
    }
    return true;
}

// Kinds not named here receive their coordinates through setPointer in applyInput.
bool takesAnalogMotion(PortDeviceKind kind)
{
    return kind == PortDeviceMdMouse || kind == PortDeviceSmsPaddle || kind == PortDeviceSportsPad;
}

} // namespace

// The core's battery memories as a start state uses them.
struct MoviePlayback::Memories {
    // Borrowed pointers into the core's own memory. A restore may move them, which is why
    // loadStartState takes them twice.
    char* saveRam = nullptr;
    char* rtc = nullptr;
    std::array<BramImage, 2> bram;
};

QByteArray MoviePlayback::startState(bool withDigest)
{
    return buildStartState(withDigest, true);
}

// An empty result stands for every failure; no message is given.
QByteArray MoviePlayback::buildStartState(bool withDigest, bool withTrailer)
{
    const QByteArray state = m_host.serializeState(withTrailer, 0, 0);
    // The header has fixed offsets (8 + 32 + 32 = 72), so a digest of another length would shift
    // all that follows.
    if (state.isEmpty() || m_host.coreFileDigest.size() != 32 || m_host.contentDigest.size() != 32
        || m_host.recordingContractDigest.size() != 32)
        return {};
    Memories memories;
    {
        CurrentCoreHostScope scope(&m_host);
        memories.saveRam = static_cast<char*>(m_host.coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM));
        memories.rtc = static_cast<char*>(m_host.coreApi.getMemoryData(VCORE_MEMORY_RTC));
    }
    // A null pointer is acceptable only for a memory of size 0.
    if ((m_host.saveRamSize && !memories.saveRam) || (m_host.rtcSize && !memories.rtc))
        return {};
    quint32 mask = 0;
    for (unsigned index = 0; index < 2 && m_host.bramReader(); ++index) {
        BramImage& image = memories.bram[index];
        if (!m_host.readBramImage(index, &image))
            continue;
        if (!image.data || image.size == 0 || image.size > kBramImageLimit)
            return {};
        // Bit 0 stands for the first image and bit 1 for the second; a core that reports only the
        // second gives mask 2.
        mask |= 1u << index;
    }
    if (m_host.isSegaCdActive() && (mask & 1) == 0)
        return {};
    // The core's sizes are unsigned; each is bounded before any is added.
    if (m_host.saveRamSize > quint64(kStartStateLimit) || m_host.rtcSize > quint64(kStartStateLimit))
        return {};
    const quint64 total = quint64(kHeaderSize + state.size()) + m_host.saveRamSize + m_host.rtcSize
        + memories.bram[0].size + memories.bram[1].size;
    if (total > quint64(kStartStateLimit))
        return {};

    QByteArray blob;
    blob.reserve(qsizetype(total));
    blob.append(kMagicV2, kBlobMagicSize);
    blob.append(m_host.contentDigest);
    blob.append(m_host.recordingContractDigest);
    // The order must match the offsets 72, 76, 80, 84 and 88 used when loading. The total is at
    // most 128 MiB, so the 32-bit casts lose nothing.
    for (const quint64 length : {quint64(state.size()), m_host.saveRamSize, m_host.rtcSize, memories.bram[0].size,
                                 memories.bram[1].size})
        appendBigEndian32(blob, quint32(length));
    appendBigEndian32(blob, mask);
    // Room for the body digest. Without withDigest it stays zero, which is what a load with
    // expectUndigested looks for.
    blob.append(32, '\0');
    blob.append(state);
    blob.append(memories.saveRam, qsizetype(m_host.saveRamSize));
    blob.append(memories.rtc, qsizetype(m_host.rtcSize));
    for (const BramImage& image : memories.bram)
        blob.append(image.data, qsizetype(image.size));
    if (withDigest) {
        // Hashed once the body is complete; the 32 bytes replace 32 zeros, so no offset moves.
        const QByteArray digest = bodyDigest(blob);
        blob.replace(kDigestOffset, digest.size(), digest);
    }
    return blob;
}

// Steps shared by the checks before and after the restore: the save RAM and
// RTC must be reachable, and the core must report exactly the backup RAM
// images the blob carries, of the stored sizes.
const char* MoviePlayback::takeMemories(const char* header, Memories* memories)
{
    {
        CurrentCoreHostScope scope(&m_host);
        memories->saveRam = static_cast<char*>(m_host.coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM));
        memories->rtc = static_cast<char*>(m_host.coreApi.getMemoryData(VCORE_MEMORY_RTC));
    }
    // The returned text also serves as a code: loadStartState compares the pointer with
    // kMemoryUnavailable, so return the shared constant here and not an equal string.
    if ((m_host.saveRamSize && !memories->saveRam) || (m_host.rtcSize && !memories->rtc))
        return kMemoryUnavailable;
    const quint32 mask = bigEndian32(header + kMaskAt);
    for (unsigned index = 0; index < 2; ++index) {
        BramImage& image = memories->bram[index];
        const bool reported = m_host.readBramImage(index, &image);
        const bool carried = (mask & (1u << index)) != 0;
        const quint64 stored = bigEndian32(header + kBramLengthAt + 4 * index);
        // A carried image must be reported with data and the stored size; one not carried must not
        // be reported at all. With mask 1, a core that reports both images fails at index 1.
        if (carried ? !reported || !image.data || image.size != stored : reported)
            return kBramMismatch;
    }
    return nullptr;
}

// The load counts as failed even when the backup goes back in; only the message tells the two
// outcomes apart.
bool MoviePlayback::restoreBefore(const QByteArray& backup, const char* restored, const char* lost, QString* error)
{
    return failText(error, m_host.unserializeState(backup) ? restored : lost);
}

// Works in three stages: checks that change nothing, a backup of the present state, then the
// restore with the battery memories copied last. Failures before the restore leave the machine
// state as it was; later ones go through restoreBefore.
bool MoviePlayback::loadStartState(const QByteArray& blob, QString* error, bool expectUndigested, bool* hadTrailer)
{
    if (error)
        error->clear();
    // The size is tested before the digest is sliced out, since slicing needs those bytes to
    // exist.
    if (!m_host.gameLoaded || blob.size() < kHeaderSize || blob.size() > kStartStateLimit
        || !(blob.startsWith(kMagicV1) || blob.startsWith(kMagicV2))
        || QByteArrayView(blob).sliced(8, 32) != m_host.contentDigest)
        return failText(error, kOtherGame);
    const char* header = blob.constData();
    const QByteArrayView stored = QByteArrayView(blob).sliced(kDigestOffset, 32);
    // The two modes exclude each other: a blob with a zero digest field fails the normal load, and
    // one with a digest fails when none is expected.
    const bool digestOk = expectUndigested ? isZero(stored) : stored == bodyDigest(blob);

    // Read into 64 bits, so the sum of five 32-bit lengths cannot overflow in the comparison
    // below.
    const qint64 stateLength = bigEndian32(header + kStateLengthAt);
    const qint64 saveLength = bigEndian32(header + kSaveRamLengthAt);
    const qint64 rtcLength = bigEndian32(header + kRtcLengthAt);
    const qint64 bram0 = bigEndian32(header + kBramLengthAt);
    const qint64 bram1 = bigEndian32(header + kBramLengthAt + 4);
    const quint32 mask = bigEndian32(header + kMaskAt);
    const qint64 stateSize = m_host.linkedStateSize();
    // The core state may come with or without the timing trailer. Each mask bit must agree with
    // its length: mask 1 needs a non-zero first image and a zero second one, so mask 1 with 64
    // bytes in the second is refused.
    if (blob.size() != kHeaderSize + stateLength + saveLength + rtcLength + bram0 + bram1 || mask > 3
        || stateSize == 0 || (stateLength != stateSize && stateLength != stateSize + kTimingTrailerSize)
        || quint64(saveLength) != m_host.saveRamSize || quint64(rtcLength) != m_host.rtcSize
        || ((mask & 1) != 0) != (bram0 != 0) || ((mask & 2) != 0) != (bram1 != 0) || !digestOk)
        return failText(error, kDamaged);

    Memories before;
    const char* problem = takeMemories(header, &before);
    // Unreachable memory is reported first. A backup RAM mismatch waits until after the Sega CD
    // check, which would otherwise be hidden behind the more general message.
    if (problem == kMemoryUnavailable)
        return failText(error, problem);
    if (m_host.isSegaCdActive() && (mask & 1) == 0)
        return failText(error, "В состоянии записи отсутствует BRAM Sega CD.");
    if (problem)
        return failText(error, problem);
    // The last step before anything changes: without a backup there would be no way back, so the
    // load stops here.
    const QByteArray backup = m_host.serializeState(true, 0, 0);
    if (backup.isEmpty())
        return failText(error, "Не удалось сохранить текущее состояние перед загрузкой записи.");

    m_host.spriteHintFrame = QImage();
    if (!m_host.unserializeState(header + kHeaderSize, stateLength, false)) {
        return restoreBefore(backup, "Ядро отклонило состояние записи.",
                             "Ядро отклонило состояние записи; восстановить прежнее состояние не удалось.", error);
    }
    // The restored state must leave the memories where they were: a moved
    // or resized memory is refused rather than written through.
    Memories after;
    // Whatever takeMemories objects to at this point is reported as changed memory, because the
    // same checks passed before the restore.
    if (takeMemories(header, &after) || after.saveRam != before.saveRam || after.rtc != before.rtc
        || after.bram[0].data != before.bram[0].data || after.bram[1].data != before.bram[1].data)
        return restoreBefore(backup, kMemoryChanged, kMemoryChangedLost, error);

    const char* at = header + kHeaderSize + stateLength;
    // Walks the body in the order buildStartState wrote it. Length 0 skips the copy because the
    // target may then be null, which memcpy does not allow.
    const auto copyIn = [&at](char* target, qint64 length) {
        if (length)
            std::memcpy(target, at, size_t(length));
        at += length;
    };
    // Copied after the core state, so the stored memories replace whatever the restore left in
    // them.
    copyIn(after.saveRam, saveLength);
    copyIn(after.rtc, rtcLength);
    copyIn(after.bram[0].data, bram0);
    copyIn(after.bram[1].data, bram1);
    // Written on success only; after a failure the caller's value is unchanged.
    if (hadTrailer)
        *hadTrailer = stateLength == stateSize + kTimingTrailerSize;
    // Drops sound queued before the load.
    m_host.audioBuffer.resize(0);
    return true;
}

// Built without the timing trailer. The caller chooses the body digest, but loadNetworkState
// accepts only states that have one.
QByteArray MoviePlayback::networkStartState(bool withDigest)
{
    const QByteArray digest = m_host.networkStateCompatibility();
    if (digest.size() != 32)
        return {};
    QByteArray blob = buildStartState(withDigest, false);
    // Also catches the empty blob of a failed build, before the replacement below.
    if (blob.size() < kHeaderSize || !blob.startsWith(kMagicV2))
        return {};
    // Overwrites the contract digest at bytes 40 to 71; the body digest stays valid because it
    // does not cover the header.
    blob.replace(40, 32, digest);
    return blob;
}

bool MoviePlayback::loadNetworkState(const QByteArray& blob, QString* error)
{
    const QByteArray digest = m_host.networkStateCompatibility();
    if (blob.size() < kHeaderSize || !blob.startsWith(kMagicV2) || digest.size() != 32
        || QByteArrayView(blob).sliced(40, 32) != digest || m_host.contentDigest.size() != 32
        || m_host.recordingContractDigest.size() != 32)
        return failText(error, "Сетевое состояние ядра несовместимо.");
    // The compatibility digest has been matched, so the copy now gets this machine's own content
    // and contract digests. Without that, loadStartState would refuse a state whose sender has a
    // different content digest.
    QByteArray local = blob;
    local.replace(8, 32, m_host.contentDigest);
    local.replace(40, 32, m_host.recordingContractDigest);
    return loadStartState(local, error, false);
}

void MoviePlayback::applyInput(const MovieInput& input)
{
    // The reset comes first, so the input of the same frame is set on the machine after it.
    if (input.events & 1)
        m_host.reset();
    m_host.setPicoInput(input.extension);
    for (quint32 port = 0; port < input.buttons.size(); ++port)
        m_host.setPadButtons(port, input.buttons[port]);
    for (quint32 slot = 0; slot < input.devices.size(); ++slot) {
        // Bits 0-15 hold x and bits 16-31 y, both signed, and bit 32 is the pointer flag. For
        // example 0x1FFFF0005 gives x = 5, y = -1 and flag 1.
        const quint64 word = input.devices[slot];
        const int x = qint16(word & 0xFFFF);
        const int y = qint16((word >> 16) & 0xFFFF);
        // Decided by the device now in the port, not by the recorded word; for analog devices bit
        // 32 is ignored.
        if (takesAnalogMotion(m_host.effectivePortDevice(slot)))
            m_host.setAnalog(slot, x, y);
        else
            m_host.setPointer(slot, x, y, quint8((word >> 32) & 1));
    }
}

// Keeps going after a failed step to bring back as much as possible, and reports only the first
// failure. Options, disc and power cycle come before the state, because loadStartState compares
// the blob's lengths with the machine as it then stands.
void MoviePlayback::restorePreviousSession(const QByteArray& savedState, unsigned discIndex, bool powerCycleFirst,
                                      QString& error)
{
    QString failure;
    QString stepError;
    if (!RecordingOptionSet(m_host).restoreHostSet(&stepError, false))
        failure = stepError;
    if (m_host.gameLoaded) {
        // Touches the drive only when there are several discs and another one is selected.
        if (m_host.discDrive().names().size() > 1 && m_host.discDrive().currentIndex() != discIndex) {
            bool changed = false;
            if (!m_host.discDrive().select(int(discIndex), &stepError, &changed) && failure.isEmpty())
                failure = stepError;
        }
        if (powerCycleFirst && !m_host.powerCycle(&stepError, false) && failure.isEmpty())
            failure = stepError;
    }
    // Runs even with no game loaded; the load then fails and its message is reported unless an
    // earlier step failed first.
    if (!loadStartState(savedState, &stepError, false) && failure.isEmpty())
        failure = stepError;
    // Cleared whatever the outcome, and only now, so the steps above still run with the flag as
    // they found it.
    m_host.movieActive = false;
    // Appended on a new line, so the message that led here is kept.
    if (!failure.isEmpty())
        error += translateText(QStringLiteral("\nНе удалось восстановить прежнюю сессию: %1")).arg(failure);
}
