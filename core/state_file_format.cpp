/*
 * Builds and takes apart the nested layout of a state file. Saving works from the inside out:
 * wrapHostBlock, then wrapScriptBlock, then fileBytes, the two wrappers being optional. Loading
 * goes the other way, with open checking the header and removing the script wrapper before
 * splitHostBlock removes the host block. The reading side returns views into the caller's bytes
 * and copies nothing, so those bytes must outlive the results.
 */
#include "core/state_file_format.h"

#include "app/failure.h"

namespace StateFile {

namespace {

const char kFileMagic[] = "VCSTATE1";
const char kHostMagic[] = "VCHOST01";
const char kScriptMagic[] = "VCSCPT01";

// Both lengths are stored as 32 bits without a check here, so callers keep the parts below 4 GiB.
QByteArray wrapBlock(const char* magic, const QByteArray& inner, const QByteArray& tail)
{
    QByteArray block;
    block.reserve(kBlockHeaderSize + inner.size() + tail.size());
    block.append(magic, kBlobMagicSize);
    appendBigEndian32(block, quint32(inner.size()));
    appendBigEndian32(block, quint32(tail.size()));
    block.append(inner);
    block.append(tail);
    return block;
}

// A block's two parts, or false when its lengths do not add up.
bool splitBlock(QByteArrayView block, qint64 innerLimit, qint64 tailLimit, QByteArrayView* inner,
                QByteArrayView* tail)
{
    // Reads the header at once, so callers first make sure of 16 bytes. The 64-bit sums can't
    // overflow, and the total must match exactly: parts of 100 and 20 bytes need a block of 136.
    const qint64 innerLength = bigEndian32(block.data() + 8);
    const qint64 tailLength = bigEndian32(block.data() + 12);
    if (innerLength > innerLimit || tailLength > tailLimit || block.size() != kBlockHeaderSize + innerLength + tailLength)
        return false;
    *inner = block.sliced(kBlockHeaderSize, innerLength);
    *tail = block.sliced(kBlockHeaderSize + innerLength, tailLength);
    return true;
}

} // namespace

QByteArray wrapHostBlock(const QByteArray& coreState, const QByteArray& achievementProgress)
{
    return wrapBlock(kHostMagic, coreState, achievementProgress);
}

QByteArray wrapScriptBlock(const QByteArray& payload, const QByteArray& timeline)
{
    return wrapBlock(kScriptMagic, payload, timeline);
}

// Both digests must be 32 bytes, as open reads at fixed offsets: 8 and 40 for them, 72 for the
// payload hash, 104 for the length, 108 for the payload.
QByteArray fileBytes(const QByteArray& contentDigest, const QByteArray& compatibility, const QByteArray& payload)
{
    QByteArray file;
    file.reserve(kHeaderSize + payload.size());
    file.append(kFileMagic, kBlobMagicSize);
    file.append(contentDigest);
    file.append(compatibility);
    file.append(blobSha256(payload));
    appendBigEndian32(file, quint32(payload.size()));
    file.append(payload);
    return file;
}

bool open(QByteArrayView file, QByteArrayView contentDigest, QByteArrayView compatibility, QByteArrayView* inner,
          QByteArrayView* timeline, QString* error)
{
    if (file.size() < kHeaderSize || file.size() - kHeaderSize > kPayloadLimit)
        return failText(error, "Неверный размер сохранения.");
    const char* at = file.data();
    // Tested before the payload hash, so a file of another game is reported as such and not as
    // damaged.
    if (!hasMagic(at, kFileMagic) || file.sliced(8, 32) != contentDigest || file.sliced(40, 32) != compatibility)
        return failText(error, "Сохранение относится к другой игре или сборке ядра.");
    const QByteArrayView payload = file.sliced(kHeaderSize);
    if (bigEndian32(at + 104) != quint64(payload.size()) || payload.isEmpty()
        || file.sliced(72, 32) != blobSha256(payload))
        return failText(error, "Сохранение повреждено.");

    *inner = payload;
    *timeline = {};
    // A payload without this magic is passed on whole. With it, both parts must be non-empty,
    // since a wrapper is only written around a real timeline.
    if (payload.startsWith(kScriptMagic)) {
        if (payload.size() < kBlockHeaderSize || !splitBlock(payload, kPayloadLimit, kScriptLimit, inner, timeline)
            || inner->isEmpty() || timeline->isEmpty())
            return failText(error, "Сохранение повреждено.");
    }
    // Needed because the payload limit leaves room for the script wrapper, so an unwrapped payload
    // could pass it and still exceed 64 MiB.
    if (inner->size() > kCoreStateLimit)
        return failText(error, "Сохранение повреждено.");
    return true;
}

bool splitHostBlock(QByteArrayView inner, QByteArrayView* coreState, QByteArrayView* progress, QString* error)
{
    *coreState = inner;
    *progress = {};
    // A bare core state is valid and comes back unchanged with empty progress.
    if (!inner.startsWith(kHostMagic))
        return true;
    if (inner.size() < kBlockHeaderSize || !splitBlock(inner, kCoreStateLimit, kAchievementLimit, coreState, progress)
        || coreState->isEmpty())
        return failText(error, "Повреждён прогресс достижений в сохранении.");
    return true;
}

} // namespace StateFile
