/*
 * Turns a source image and a patch, both held in memory, into a new patched image, choosing the
 * decoder by the patch's leading bytes. A decoder is built for one call, borrows the raw bytes of
 * the caller's patch and moves a cursor forward through them, checking what remains before it
 * reads. Failures travel back as an empty array, which is why both decoders refuse a final size of
 * zero. BPS data is checked against checksums before and after decoding; IPS carries none, so its
 * structure and limits are all that is tested.
 */
#include "media/rom_patch.h"

#include "app/text_lookup.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kMaxImageSize = 134217728;
constexpr qint64 kMaxPatchSize = 268435456;
// Caps the sum of all record lengths, with overlapping writes counted again. A fill record takes 8
// patch bytes and can write 65535, so a patch within its own size limit could otherwise demand
// terabytes of writing.
constexpr qint64 kMaxIpsWrittenBytes = 536870912;
constexpr quint32 kIpsEndRecord = 0x454F46; // "EOF"
constexpr qsizetype kIpsHeaderSize = 5;
constexpr qsizetype kBpsHeaderSize = 4;
constexpr qsizetype kBpsFooterSize = 12;

QByteArray patchError(QString* error, const char* message)
{
    if (error)
        *error = translateText(QString::fromLatin1(message));
    return {};
}

quint32 crc32Of(const uchar* data, qsizetype size)
{
    return quint32(crc32_z(0, data, size_t(size)));
}

// The count may be at most 4, or the first bytes are shifted out. The bytes 45 4F 46 give
// 0x454F46.
quint32 readBigEndian(const uchar* bytes, int count)
{
    quint32 value = 0;
    for (int k = 0; k < count; ++k)
        value = value << 8 | bytes[k];
    return value;
}

// Each byte is widened before its shift, because a promoted int would push the top byte into the
// sign bit. Reading byte by byte also needs no alignment, and the footer may start at any address.
quint32 readLittleEndian32(const uchar* bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

// IPS: records of a 24-bit offset, a 16-bit length and the data, or a zero
// length, a 16-bit count and one value byte; then "EOF", optionally followed
// by a 24-bit size the image is cut or zero-extended to.
class IpsPatcher {
public:
    // The output starts as an implicitly shared copy of the image and detaches on the first
    // change, so the caller's array keeps its content. The patch is held by pointer and must
    // outlive the object.
    IpsPatcher(const QByteArray& image, const QByteArray& patch, QString* error)
        : m_output(image)
        , m_patch(reinterpret_cast<const uchar*>(patch.constData()))
        , m_size(patch.size())
        , m_error(error)
    {
    }

    QByteArray apply()
    {
        // Five header bytes and the three-byte end marker make 8, which also covers the first
        // take(3) below.
        if (m_size < 8)
            return malformed();
        m_position = kIpsHeaderSize;
        for (;;) {
            const quint32 offset = take(3);
            if (offset == kIpsEndRecord)
                return finish();
            if (!applyRecord(offset))
                return {};
            // Restores what the next take(3) relies on, since a patch that stops without the end
            // marker must fail here.
            if (remaining() < 3)
                return malformed();
        }
    }

private:
    qsizetype remaining() const { return m_size - m_position; }

    // Does no bounds check of its own; callers test remaining() first.
    quint32 take(int count)
    {
        const quint32 value = readBigEndian(m_patch + m_position, count);
        m_position += count;
        return value;
    }

    QByteArray malformed() { return patchError(m_error, "The IPS patch is malformed or incomplete."); }

    bool failRecord(const char* message)
    {
        patchError(m_error, message);
        return false;
    }

    QByteArray finish()
    {
        if (remaining() == 0)
            return m_output;
        if (remaining() != 3)
            return malformed();
        const quint32 size = take(3);
        if (size == 0)
            return patchError(m_error, "The patched ROM has an invalid size.");
        // For a 1000-byte output, a size of 600 drops the last 400 bytes and 1200 adds 200 zeros;
        // an equal size appends nothing.
        if (size < quint32(m_output.size()))
            m_output.truncate(size);
        else
            m_output.append(size - m_output.size(), '\0');
        return m_output;
    }

    bool applyRecord(quint32 offset)
    {
        if (remaining() < 2)
            return failRecord("The IPS patch is malformed or incomplete.");
        const quint32 length = take(2);
        const uchar* data = nullptr;
        quint32 count = length;
        uchar fill = 0;
        if (length > 0) {
            if (remaining() < length)
                return failRecord("The IPS patch is malformed or incomplete.");
            data = m_patch + m_position;
            m_position += length;
        } else {
            if (remaining() < 3)
                return failRecord("The IPS patch is malformed or incomplete.");
            count = take(2);
            fill = m_patch[m_position++];
            if (count == 0)
                return failRecord("The IPS patch is malformed or incomplete.");
        }
        // Counted before the output grows or is written, so a record that crosses the limit has no
        // effect.
        m_written += count;
        if (m_written > kMaxIpsWrittenBytes)
            return failRecord("The IPS patch writes too much data.");
        // The highest possible end is 0xFFFFFF + 65535 = 16842750, so records cannot push the
        // output past kMaxImageSize. A gap before the offset becomes zeros: 10 bytes at offset 200
        // of a 100-byte image give 210 bytes, with 100 to 199 zero.
        const qsizetype end = qsizetype(offset) + count;
        if (end > m_output.size())
            m_output.append(end - m_output.size(), '\0');
        // Taken after the append, which may move the buffer.
        char* target = m_output.data() + offset;
        if (data)
            std::memcpy(target, data, count);
        else
            std::memset(target, fill, count);
        return true;
    }

    QByteArray m_output;
    const uchar* const m_patch;
    const qsizetype m_size;
    QString* const m_error;
    qsizetype m_position = 0;
    qint64 m_written = 0;
};

// BPS variable-length number: 7 bits per byte, least significant first, the
// high bit ends it, and every continuation adds the next power of 128.
bool readBpsNumber(const uchar*& cursor, const uchar* end, quint64* value)
{
    // The single byte 0xFF is 127. The pair 00 80 is 128: the first byte adds 0, its continuation
    // adds 128, and the last byte adds 0 times 128. Overflow of 64 bits fails, as does input that
    // ends before a byte with the high bit set.
    quint64 number = 0;
    quint64 scale = 1;
    while (cursor < end) {
        const uchar byte = *cursor++;
        quint64 part = 0;
        if (__builtin_mul_overflow(quint64(byte & 0x7f), scale, &part) || __builtin_add_overflow(number, part, &number))
            return false;
        if (byte & 0x80) {
            *value = number;
            return true;
        }
        if (__builtin_mul_overflow(scale, quint64(128), &scale) || __builtin_add_overflow(number, scale, &number))
            return false;
    }
    return false;
}

// Decodes one relative offset and moves position by it: backwards when the
// low bit is set, never below 0 nor beyond limit.
bool readBpsOffset(const uchar*& cursor, const uchar* end, quint64* position, quint64 limit)
{
    quint64 encoded = 0;
    if (!readBpsNumber(cursor, end, &encoded))
        return false;
    // An encoded 5 means 2 back and 4 means 2 forward. Both directions compare before changing the
    // position, because unsigned arithmetic would wrap instead of going negative.
    const quint64 distance = encoded >> 1;
    if (encoded & 1) {
        if (*position < distance)
            return false;
        *position -= distance;
    } else {
        if (limit < *position || limit - *position < distance)
            return false;
        *position += distance;
    }
    return true;
}

// Copies length bytes from an earlier part of the output, as if byte by
// byte: a source that overlaps the destination repeats its last (to - from)
// bytes. What is written is periodic with that distance, so every chunk may
// start again at from and the chunks double in size.
void copyWithinOutput(uchar* output, quint64 from, quint64 to, quint64 length)
{
    while (length > 0) {
        // Needs from < to, or the chunk would be 0 and the loop would not end; the target-copy
        // command ensures it. With from 10, to 12 and length 7 the chunks are 2, 4 and 1. A chunk
        // never exceeds the distance, so memcpy gets no overlapping ranges.
        const quint64 chunk = std::min(length, to - from);
        std::memcpy(output + to, output + from, size_t(chunk));
        to += chunk;
        length -= chunk;
    }
}

// BPS ("BPS1"): sizes, metadata, then source-read, target-read, source-copy
// and target-copy commands, closed by the source, target and patch CRC-32.
class BpsPatcher {
public:
    BpsPatcher(const QByteArray& image, const QByteArray& patch, QString* error)
        : m_image(reinterpret_cast<const uchar*>(image.constData()))
        , m_imageSize(quint64(image.size()))
        , m_patch(reinterpret_cast<const uchar*>(patch.constData()))
        , m_patchSize(patch.size())
        , m_error(error)
    {
    }

    QByteArray apply()
    {
        // The minimum is 4 header bytes, three one-byte numbers and the 12-byte footer.
        if (m_patchSize < 19)
            return malformed();
        const uchar* footer = m_patch + m_patchSize - kBpsFooterSize;
        // The last field covers everything before itself, the other two checksums included, so
        // damage is reported before any size is decoded.
        if (crc32Of(m_patch, m_patchSize - 4) != readLittleEndian32(footer + 8))
            return patchError(m_error, "The BPS patch checksum is invalid.");
        m_cursor = m_patch + kBpsHeaderSize;
        m_end = footer;
        quint64 sourceSize = 0;
        quint64 targetSize = 0;
        quint64 metadataSize = 0;
        if (!readBpsNumber(m_cursor, m_end, &sourceSize) || !readBpsNumber(m_cursor, m_end, &targetSize)
            || !readBpsNumber(m_cursor, m_end, &metadataSize) || metadataSize > quint64(m_end - m_cursor))
            return malformed();
        m_cursor += metadataSize;
        // Checked before the allocation below, which takes its size from the patch.
        if (targetSize == 0 || targetSize > quint64(kMaxImageSize))
            return patchError(m_error, "The patched ROM has an invalid size.");
        // The cheap size comparison comes first and spares the checksum over an image of the wrong
        // length.
        if (sourceSize != m_imageSize || crc32Of(m_image, qsizetype(m_imageSize)) != readLittleEndian32(footer))
            return patchError(m_error, "The BPS patch does not match the source ROM.");
        QByteArray output(qsizetype(targetSize), '\0');
        if (!runCommands(reinterpret_cast<uchar*>(output.data()), targetSize))
            return malformed();
        if (crc32Of(reinterpret_cast<const uchar*>(output.constData()), output.size()) != readLittleEndian32(footer + 4))
            return patchError(m_error, "The patched ROM checksum is invalid.");
        return output;
    }

private:
    QByteArray malformed() { return patchError(m_error, "The BPS patch is malformed or incomplete."); }

    bool runCommands(uchar* output, quint64 targetSize)
    {
        quint64 outputOffset = 0;
        // Both cursors persist between commands, and each offset is relative to where the previous
        // copy of the same kind ended.
        quint64 sourceCursor = 0;
        quint64 targetCursor = 0;
        while (m_cursor < m_end) {
            quint64 command = 0;
            if (!readBpsNumber(m_cursor, m_end, &command))
                return false;
            // The low two bits choose the action and the rest is the length minus one: 14 is a
            // source copy of 4 bytes.
            const quint64 length = (command >> 2) + 1;
            // The offset never passes targetSize, so the subtraction cannot wrap, and the writes
            // below stay inside the output.
            if (length > targetSize - outputOffset)
                return false;
            switch (command & 3) {
            case 0: // source read
                // Source read uses the same offset in both buffers, so it fails once the output
                // has grown past the end of the image.
                if (m_imageSize < outputOffset || m_imageSize - outputOffset < length)
                    return false;
                std::memcpy(output + outputOffset, m_image + outputOffset, size_t(length));
                break;
            case 1: // target read
                if (quint64(m_end - m_cursor) < length)
                    return false;
                std::memcpy(output + outputOffset, m_cursor, size_t(length));
                // The literal bytes sit in the command stream and must be skipped before the next
                // number is decoded.
                m_cursor += length;
                break;
            case 2: // source copy
                // The offset is decoded first and ends at or below m_imageSize, which keeps the
                // subtraction after it from wrapping.
                if (!readBpsOffset(m_cursor, m_end, &sourceCursor, m_imageSize) || m_imageSize - sourceCursor < length)
                    return false;
                std::memcpy(output + outputOffset, m_image + sourceCursor, size_t(length));
                sourceCursor += length;
                break;
            case 3: // target copy
                // The copy must start at a byte already written, although it may run on into bytes
                // it produces itself.
                if (!readBpsOffset(m_cursor, m_end, &targetCursor, outputOffset) || targetCursor >= outputOffset)
                    return false;
                copyWithinOutput(output, targetCursor, outputOffset, length);
                targetCursor += length;
                break;
            }
            outputOffset += length;
        }
        // Commands that end early leave part of the output unwritten, so a short result counts as
        // malformed.
        return outputOffset == targetSize;
    }

    const uchar* const m_image;
    const quint64 m_imageSize;
    const uchar* const m_patch;
    const qsizetype m_patchSize;
    QString* const m_error;
    const uchar* m_cursor = nullptr;
    const uchar* m_end = nullptr;
};

} // namespace

QByteArray applyRomPatch(const QByteArray& image, const QByteArray& patch, QString* error)
{
    if (image.isEmpty() || image.size() > kMaxImageSize)
        return patchError(error, "The source ROM has an invalid size.");
    if (patch.size() > kMaxPatchSize)
        return patchError(error, "The ROM patch is too large.");
    // The prefix match also guarantees the header bytes that apply() skips without looking at
    // them.
    if (patch.startsWith("PATCH"))
        return IpsPatcher(image, patch, error).apply();
    if (patch.startsWith("BPS1"))
        return BpsPatcher(image, patch, error).apply();
    return patchError(error, "Unrecognized ROM patch format.");
}
