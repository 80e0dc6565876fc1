/*
 * Packs a state, a checkpoint, an optional preview and an aspect ratio into one byte array with a
 * big-endian header and a SHA-256 digest, and takes such an array apart again. Encoding builds the
 * payload first, since the digest in front of it covers the sizes as well as the data. Decoding
 * checks the digest, then the sizes, then the pixels, and hands over results only at the end. A
 * second, simpler pair joins a state and script bytes without a digest. Both pairs work in memory
 * and keep nothing between calls.
 */
#include "recording/movie_slot_file.h"

#include "app/text_lookup.h"
#include "core/frame_image.h"
#include "core/state_blob_format.h"
#include "session/rewind_codec.h"

#include <QtEndian>

#include <cmath>

using namespace movie_slot_limits;

namespace {

constexpr char kMagic[] = "VCMSLOT1";
// Leaves out the array's terminating zero, which is not stored.
constexpr qsizetype kMagicSize = 8;
constexpr qsizetype kDigestSize = 32;
constexpr qsizetype kPayloadStart = kMagicSize + kDigestSize;
// The fixed fields after the digest: 76 - 40 = 36 bytes, seven 32-bit numbers and the 8-byte
// aspect.
constexpr qsizetype kPayloadHeader = kHeaderSize - kPayloadStart;
constexpr char kScriptMagic[] = "VCSCPT01";
constexpr qsizetype kScriptHeader = 16;
constexpr quint32 kScriptLimit = 262'144;
constexpr double kAspectLimit = 16.0;

QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// Returns false so that a failed check can set the error and leave in one statement.
bool damaged(QString& error)
{
    error = text("Сохранение записи повреждено или несовместимо.");
    return false;
}

bool aspectFits(double aspect)
{
    return std::isfinite(aspect) && aspect > 0 && aspect <= kAspectLimit;
}

void appendU32(QByteArray& bytes, quint32 value)
{
    char big[4];
    qToBigEndian(value, big);
    bytes.append(big, 4);
}

// Reads four bytes without a bounds check; callers test the size first.
quint32 u32At(const QByteArray& bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

QSize nativeSizeOf(const QImage& image)
{
    return readImageNativeSize(image);
}

// The pixels as 32-bit RGB words with the 4-byte big-endian length first,
// compressed at zlib level 1.
QByteArray compressPreview(const QImage& rgb)
{
    const qsizetype rowBytes = qsizetype(rgb.width()) * 4;
    QByteArray pixels(rowBytes * rgb.height(), Qt::Uninitialized);
    // Goes row by row so that the buffer stays packed whatever stride the image has; the reader
    // counts on width * 4 bytes a row.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(pixels.data() + rowBytes * y, rgb.constScanLine(y), size_t(rowBytes));
    return qCompress(pixels, 1);
}

} // namespace

QByteArray encodeMovieSlotFile(const MovieSlotContents& contents, QString& error)
{
    error.clear();
    if (contents.state.isEmpty() || contents.state.size() > kStateLimit || contents.checkpoint.isEmpty()
        || contents.checkpoint.size() > kCheckpointLimit) {
        error = text("Состояние записи слишком велико или недоступно.");
        return {};
    }
    if (!aspectFits(contents.aspect)) {
        damaged(error);
        return {};
    }
    QImage rgb;
    QByteArray preview;
    QSize native;
    if (!contents.preview.isNull()) {
        // The reader refuses what is larger, so the writer never makes it.
        const QSize size = contents.preview.size();
        // The byte limit is often tighter than the side limit: 2048 x 2048 x 4 is exactly
        // 16,777,216 and passes, while 4096 x 4096 passes the side check and fails here.
        if (quint32(size.width()) > kSideLimit || quint32(size.height()) > kSideLimit
            || qint64(size.width()) * size.height() * 4 > kPreviewLimit) {
            error = text("Кадр записи слишком велик.");
            return {};
        }
        rgb = contents.preview.convertToFormat(QImage::Format_RGB32);
        // Read from the source image, so it does not depend on what the conversion carries over.
        native = nativeSizeOf(contents.preview);
        preview = compressPreview(rgb);
        // Compression can make noisy pixels larger than they were, so the result is measured too.
        if (preview.size() > kPreviewLimit) {
            error = text("Кадр записи слишком велик.");
            return {};
        }
    }
    QByteArray payload;
    payload.reserve(kPayloadHeader + contents.state.size() + contents.checkpoint.size() + preview.size());
    appendU32(payload, quint32(contents.state.size()));
    appendU32(payload, quint32(contents.checkpoint.size()));
    // Without a preview its size, width and height are 0 together; the reader refuses a mix.
    appendU32(payload, quint32(preview.size()));
    appendU32(payload, quint32(rgb.width()));
    appendU32(payload, quint32(rgb.height()));
    appendU32(payload, quint32(rgb.isNull() ? 0 : native.width()));
    appendU32(payload, quint32(rgb.isNull() ? 0 : native.height()));
    char aspect[8];
    qToBigEndian(contents.aspect, aspect);
    payload.append(aspect, 8);
    payload.append(contents.state).append(contents.checkpoint).append(preview);

    QByteArray file;
    file.reserve(kPayloadStart + payload.size());
    file.append(kMagic, kMagicSize);
    file.append(blobSha256(payload));
    file.append(payload);
    return file;
}

// On failure contents keeps its former values, because it is assigned only after the last check.
bool decodeMovieSlotFile(const QByteArray& bytes, MovieSlotContents& contents, QString& error)
{
    error.clear();
    if (bytes.size() < kHeaderSize || bytes.size() > kFileLimit || !bytes.startsWith(QByteArrayView(kMagic, kMagicSize)))
        return damaged(error);
    const QByteArrayView payload = QByteArrayView(bytes).sliced(kPayloadStart);
    if (blobSha256(payload) != bytes.mid(kMagicSize, kDigestSize))
        return damaged(error);
    const quint32 stateSize = u32At(bytes, 40);
    const quint32 checkpointSize = u32At(bytes, 44);
    const quint32 previewSize = u32At(bytes, 48);
    const quint32 width = u32At(bytes, 52);
    const quint32 height = u32At(bytes, 56);
    const quint32 nativeWidth = u32At(bytes, 60);
    const quint32 nativeHeight = u32At(bytes, 64);
    const double aspect = qFromBigEndian<double>(bytes.constData() + 68);
    // The payload must match the sizes exactly, with no trailing bytes: a state of 1000, a
    // checkpoint of 500 and no preview need 36 + 1500 = 1536 bytes, a file of 1576. The sum is
    // taken in 64 bits, so it cannot wrap.
    if (stateSize < 1 || stateSize > kStateLimit || checkpointSize < 1 || checkpointSize > kCheckpointLimit
        || previewSize > kPreviewLimit || width > kSideLimit || height > kSideLimit || !aspectFits(aspect)
        || qint64(width) * height * 4 > kPreviewLimit || (width == 0) != (height == 0)
        || (width == 0 && previewSize != 0) || (width != 0 && previewSize == 0)
        || payload.size() != kPayloadHeader + qint64(stateSize) + checkpointSize + previewSize)
        return damaged(error);

    QImage preview;
    if (previewSize > 0) {
        const QByteArray block = bytes.mid(kHeaderSize + stateSize + checkpointSize, previewSize);
        const qint64 pixelBytes = qint64(width) * height * 4;
        // The length test comes first because u32At needs four bytes. The stored length must agree
        // with the dimensions before anything is inflated.
        if (block.size() <= 3 || u32At(block, 0) != quint32(pixelBytes))
            return damaged(error);
        // Inflated into the declared size only: a stream that would give
        // more is refused, not followed.
        const QByteArray pixels = rewindInflate(block, pixelBytes);
        if (pixels.size() != pixelBytes)
            return damaged(error);
        preview = QImage(int(width), int(height), QImage::Format_RGB32);
        const qsizetype rowBytes = qsizetype(width) * 4;
        for (int y = 0; y < int(height); ++y)
            std::memcpy(preview.scanLine(y), pixels.constData() + rowBytes * y, size_t(rowBytes));
        setImageNativeSize(preview, QSize(int(nativeWidth), int(nativeHeight)));
    }
    contents.state = bytes.mid(kHeaderSize, stateSize);
    contents.checkpoint = bytes.mid(kHeaderSize + stateSize, checkpointSize);
    contents.preview = preview;
    contents.aspect = aspect;
    return true;
}

// Both outputs are emptied first and stay empty on failure, so bytes must not be the same object
// as either of them.
bool unwrapScriptSaveBlob(const QByteArray& bytes, QByteArray& state, QByteArray& scriptBytes)
{
    state.clear();
    scriptBytes.clear();
    if (bytes.isEmpty())
        return false;
    if (!bytes.startsWith(QByteArrayView(kScriptMagic, 8))) {
        state = bytes;
        return true;
    }
    if (bytes.size() < kScriptHeader)
        return false;
    const quint32 inner = u32At(bytes, 8);
    const quint32 script = u32At(bytes, 12);
    // Both parts must be present and fill the blob exactly: 100 bytes of state and 20 of scripts
    // make 16 + 120 = 136.
    if (inner == 0 || script == 0 || script > kScriptLimit || bytes.size() != kScriptHeader + qint64(inner) + script)
        return false;
    state = bytes.mid(kScriptHeader, inner);
    scriptBytes = bytes.sliced(kScriptHeader + inner);
    return true;
}

QByteArray wrapScriptSaveBlob(const QByteArray& state, const QByteArray& scriptBytes)
{
    // The state's length has to fit the 32-bit size field.
    if (state.isEmpty() || scriptBytes.isEmpty() || scriptBytes.size() > kScriptLimit
        || quint64(state.size()) > 0xFFFFFFFFu)
        return {};
    QByteArray wrapped;
    wrapped.reserve(kScriptHeader + state.size() + scriptBytes.size());
    wrapped.append(kScriptMagic, 8);
    appendU32(wrapped, quint32(state.size()));
    appendU32(wrapped, quint32(scriptBytes.size()));
    wrapped.append(state);
    wrapped.append(scriptBytes);
    return wrapped;
}
