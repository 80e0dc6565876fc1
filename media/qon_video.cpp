// The QON stream header, its frame index and the "qoi2" frame codec.
#include "media/qon_video.h"

#include <array>
#include <cstring>

namespace {

// Lies among the small-difference codes: there 0x6A would mean no change in red, green or blue,
// and the encoder writes an unchanged pixel as a run, so the value is free for this use.
constexpr uint8_t kRgbaLiteral = 0x6A;
// Codes by range: 0x00-0x3F table slot, 0x40-0x7F small difference, 0x80-0xBF two-byte difference,
// 0xC0-0xDF run of 1 to 32 pixels, 0xE0-0xFB run of 2 to 29 blocks, 0xFC-0xFF group of 1 to 4 RGB
// literals.
constexpr uint8_t kLiteralGroup = 0xFC;
constexpr uint8_t kShortRun = 0xC0;
constexpr uint8_t kLongRun = 0xE0;
constexpr uint8_t kLongestRun = 0xFB;
constexpr uint32_t kPixelsPerBlock = 32;
constexpr uint32_t kBlocksPerLongestRun = 29;
constexpr uint64_t kOffsetMask = (uint64_t(1) << 48) - 1;

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

// Encoder and decoder must compute the same slot, since a slot number alone stands for a whole
// pixel in the stream. The mask keeps the result within the 64-entry table.
int pixelHash(const Pixel& p)
{
    return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) & 63;
}

bool validDescriptor(const Qoi2Descriptor& d)
{
    return d.width != 0 && d.height != 0 && (d.channels == 3 || d.channels == 4) && d.colorspace <= 1;
}

// Fails when the pixels times the given bytes per pixel do not fit in 64 bits, so callers can
// multiply afterwards; the count returned is in pixels. The product of two 32-bit sizes itself
// always fits.
bool pixelCount(const Qoi2Descriptor& d, int channels, uint64_t* count)
{
    const uint64_t pixels = uint64_t(d.width) * d.height;
    if (pixels > UINT64_MAX / uint64_t(channels))
        return false;
    *count = pixels;
    return true;
}

void storeDescriptor(const Qoi2Descriptor& d, uint8_t* out)
{
    storeU32(out, d.width);
    storeU32(out + 4, d.height);
    out[8] = d.channels;
    out[9] = d.colorspace;
}

Qoi2Descriptor loadDescriptor(const uint8_t* in)
{
    return Qoi2Descriptor {loadU32(in), loadU32(in + 4), in[8], in[9]};
}

// The encoder's output cursor and the literal group it may extend.
class FrameWriter {
public:
    explicit FrameWriter(uint8_t* out)
        : m_out(out)
    {
    }

    void byte(uint8_t value)
    {
        m_out[m_at++] = value;
        // Any other code ends the literal group, whose pixels must follow its code byte directly.
        m_groupOpen = false;
    }

    // Splits a run into codes for whole 32-pixel blocks and a remainder. 100 pixels are 3 blocks
    // and 4 pixels: 0xE1, then 0xC3. A run of 928 pixels (29 blocks) takes the single byte 0xFB.
    void run(uint64_t pixels)
    {
        uint64_t blocks = pixels / kPixelsPerBlock;
        const uint64_t rest = pixels % kPixelsPerBlock;
        for (; blocks >= kBlocksPerLongestRun; blocks -= kBlocksPerLongestRun)
            byte(kLongestRun);
        if (blocks >= 2)
            byte(uint8_t(kLongRun + (blocks - 2)));
        else if (blocks == 1)
            byte(uint8_t(kShortRun + kPixelsPerBlock - 1));
        if (rest > 0)
            byte(uint8_t(kShortRun + rest - 1));
    }

    void rgbLiteral(const Pixel& p)
    {
        // The low two bits of the code hold the pixel count minus one, so the group is extended in
        // place until it has four pixels.
        if (m_groupOpen && (m_out[m_groupCode] & 3) < 3) {
            ++m_out[m_groupCode];
        } else {
            m_groupCode = m_at;
            m_out[m_at++] = kLiteralGroup;
        }
        m_out[m_at++] = p.r;
        m_out[m_at++] = p.g;
        m_out[m_at++] = p.b;
        m_groupOpen = true;
    }

    size_t length() const { return m_at; }

private:
    uint8_t* m_out;
    size_t m_at = 0;
    size_t m_groupCode = 0;
    bool m_groupOpen = false;
};

void encodeChange(FrameWriter& writer, const Pixel& value, const Pixel& previous)
{
    // The forms below carry no alpha, so an alpha change costs the full five bytes.
    if (value.a != previous.a) {
        writer.byte(kRgbaLiteral);
        for (uint8_t byte : {value.r, value.g, value.b, value.a})
            writer.byte(byte);
        return;
    }
    // Differences wrap at 8 bits: from 255 to 1 is +2, which the decoder undoes with the same
    // wrap.
    const int dr = int8_t(value.r - previous.r);
    const int dg = int8_t(value.g - previous.g);
    const int db = int8_t(value.b - previous.b);
    if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
        // Differences +1, 0, -1 give 0x40 | 3 << 4 | 2 << 2 | 1 = 0x79.
        writer.byte(uint8_t(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2)));
        return;
    }
    // Red and blue are stored relative to the green difference. Differences 12, 10, 7 give drg 2
    // and dbg -3, hence the bytes 0xAA and 0xA5.
    const int drg = dr - dg;
    const int dbg = db - dg;
    if (dg >= -32 && dg <= 31 && drg >= -8 && drg <= 7 && dbg >= -8 && dbg <= 7) {
        writer.byte(uint8_t(0x80 | (dg + 32)));
        writer.byte(uint8_t((drg + 8) << 4 | (dbg + 8)));
        return;
    }
    writer.rgbLiteral(value);
}

} // namespace

// The shifts fix the byte order as little-endian on any host: 0x12345678 becomes 78 56 34 12.
void storeU32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

uint32_t loadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool qonEncodeHeader(const QonHeader& header, uint8_t out[kQonHeaderSize])
{
    if (!validDescriptor(header.frame) || header.frameCount == 0)
        return false;
    std::memcpy(out, "qon1", 4);
    storeDescriptor(header.frame, out + 4);
    out[14] = uint8_t(header.value16);
    out[15] = uint8_t(header.value16 >> 8);
    storeU32(out + 16, header.frameCount);
    storeU32(out + 20, header.value32);
    return true;
}

bool qonDecodeHeader(const uint8_t* bytes, size_t length, QonHeader* header)
{
    if (!bytes || !header || length < kQonHeaderSize || std::memcmp(bytes, "qon1", 4) != 0)
        return false;
    // Decoded into a local first, so the caller's header stays untouched when validation fails.
    QonHeader decoded;
    decoded.frame = loadDescriptor(bytes + 4);
    decoded.value16 = uint16_t(bytes[14] | bytes[15] << 8);
    decoded.frameCount = loadU32(bytes + 16);
    decoded.value32 = loadU32(bytes + 20);
    if (!validDescriptor(decoded.frame) || decoded.frameCount == 0)
        return false;
    *header = decoded;
    return true;
}

bool qoi2EncodeHeader(const Qoi2Descriptor& descriptor, uint8_t out[kQoi2HeaderSize])
{
    if (!validDescriptor(descriptor))
        return false;
    std::memcpy(out, "qoi2", 4);
    storeDescriptor(descriptor, out + 4);
    return true;
}

bool qoi2DecodeHeader(const uint8_t* bytes, size_t length, Qoi2Descriptor* descriptor)
{
    if (!bytes || !descriptor || length < kQoi2HeaderSize || std::memcmp(bytes, "qoi2", 4) != 0)
        return false;
    const Qoi2Descriptor decoded = loadDescriptor(bytes + 4);
    if (!validDescriptor(decoded))
        return false;
    *descriptor = decoded;
    return true;
}

// The low 48 bits hold the offset and the top 16 the flags: offset 0x1000 with kQonDeltaFlag gives
// 0x8000000000001000. Higher offset bits are cut off, which keeps them out of the flags.
uint64_t qonPackIndexEntry(uint64_t offset, uint16_t flags)
{
    return (offset & kOffsetMask) | uint64_t(flags) << 48;
}

void qonUnpackIndexEntry(uint64_t entry, uint64_t* offset, uint16_t* flags)
{
    *offset = entry & kOffsetMask;
    *flags = uint16_t(entry >> 48);
}

uint64_t qoi2MaxEncodedSize(const Qoi2Descriptor& descriptor)
{
    uint64_t pixels = 0;
    if (!pixelCount(descriptor, 5, &pixels))
        return 0;
    // RGBA pixels take at most five bytes each; RGB literals take three plus one code byte per
    // group of four, so 5 pixels need at most 15 + 1 + 1 = 17.
    return descriptor.channels == 4 ? 5 * pixels : 3 * pixels + pixels / 4 + 1;
}

bool qoi2EncodeFrame(const uint8_t* pixels, int inputChannels, const Qoi2Descriptor& descriptor,
                     const uint8_t* previous, uint8_t* out, size_t capacity, size_t* length)
{
    if (!pixels || !out || !length || !validDescriptor(descriptor) || (inputChannels != 3 && inputChannels != 4))
        return false;
    const uint64_t maxSize = qoi2MaxEncodedSize(descriptor);
    uint64_t count = 0;
    // FrameWriter does not check bounds, so a buffer below the worst case is refused before
    // anything is written, even if the frame would compress to less.
    if (maxSize == 0 || capacity < maxSize || !pixelCount(descriptor, inputChannels, &count))
        return false;
    const bool alphaFromInput = inputChannels == 4 && descriptor.channels == 4;
    std::array<Pixel, 64> table {};
    // The decoder starts from the same opaque black pixel and zeroed table. An RGB delta frame
    // without changes is therefore one run from the first pixel on.
    Pixel last {0, 0, 0, 255};
    uint64_t run = 0;
    FrameWriter writer(out);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* in = pixels + i * uint64_t(inputChannels);
        Pixel value {in[0], in[1], in[2], alphaFromInput ? in[3] : uint8_t(255)};
        if (previous) {
            const uint8_t* before = previous + i * uint64_t(inputChannels);
            value.r = uint8_t(value.r - before[0]);
            value.g = uint8_t(value.g - before[1]);
            value.b = uint8_t(value.b - before[2]);
            if (alphaFromInput)
                value.a = uint8_t(value.a - before[3]);
        }
        if (value == last) {
            ++run;
            // A run still open at the last pixel has no later change to flush it.
            if (i + 1 == count)
                writer.run(run);
            continue;
        }
        if (run > 0) {
            writer.run(run);
            run = 0;
        }
        const int slot = pixelHash(value);
        if (table[size_t(slot)] == value) {
            writer.byte(uint8_t(slot));
        } else {
            table[size_t(slot)] = value;
            encodeChange(writer, value, last);
        }
        last = value;
    }
    *length = writer.length();
    return true;
}

bool qoi2DecodeFrame(const uint8_t* bits, size_t length, const Qoi2Descriptor* descriptor, const uint8_t* previous,
                     uint8_t* out, int outputChannels)
{
    if (!bits || !out || !descriptor)
        return false;
    const int channels = outputChannels == 0 ? descriptor->channels : outputChannels;
    uint64_t count = 0;
    if ((channels != 3 && channels != 4) || !validDescriptor(*descriptor) || !pixelCount(*descriptor, channels, &count))
        return false;

    std::array<Pixel, 64> table {};
    Pixel p {0, 0, 0, 255};
    size_t at = 0;
    uint64_t repeat = 0;   // pixels still to come from the pending operation
    bool literals = false; // the pending pixels are literals (3 bytes each)
    for (uint64_t i = 0; i < count; ++i) {
        if (repeat > 0 && literals) {
            // The read position never passes length, so the subtraction cannot wrap.
            if (length - at < 3)
                return false;
            p.r = bits[at];
            p.g = bits[at + 1];
            p.b = bits[at + 2];
            at += 3;
            table[size_t(pixelHash(p))] = p;
            --repeat;
        } else if (repeat > 0) {
            --repeat;
        } else {
            if (at >= length)
                return false;
            const uint8_t code = bits[at++];
            if (code < 0x40) {
                p = table[code];
            } else if (code == kRgbaLiteral) {
                if (length - at < 4)
                    return false;
                p = Pixel {bits[at], bits[at + 1], bits[at + 2], bits[at + 3]};
                at += 4;
            } else if (code < 0x80) {
                p.r = uint8_t(p.r + ((code >> 4) & 3) - 2);
                p.g = uint8_t(p.g + ((code >> 2) & 3) - 2);
                p.b = uint8_t(p.b + (code & 3) - 2);
            } else if (code < 0xC0) {
                if (at >= length)
                    return false;
                const int dg = (code & 0x3F) - 32;
                const uint8_t next = bits[at++];
                // Reverses the two-byte form: 0xAA, 0xA5 give green +10, red 10 + 10 - 8 = +12 and
                // blue 10 + 5 - 8 = +7.
                p.r = uint8_t(p.r + dg + (next >> 4) - 8);
                p.g = uint8_t(p.g + dg);
                p.b = uint8_t(p.b + dg + (next & 15) - 8);
            } else if (code < kLongRun) {
                repeat = code & 0x1F;
            } else if (code < kLiteralGroup) {
                // The current pixel is the first of the run, hence the minus one: 0xE1 stands for
                // 96 pixels and leaves 95 to come.
                repeat = uint64_t(kPixelsPerBlock) * ((code & 0x1F) + 2) - 1;
            } else {
                if (length - at < 3)
                    return false;
                p.r = bits[at];
                p.g = bits[at + 1];
                p.b = bits[at + 2];
                at += 3;
                repeat = code & 3;
                literals = true;
            }
            // An operation may not reach past the picture; i is below count, so the right side
            // cannot wrap.
            if (repeat > count - i - 1)
                return false;
            // Runs leave the table alone, as they do in the encoder.
            if (code < kShortRun || code >= kLiteralGroup)
                table[size_t(pixelHash(p))] = p;
        }
        if (repeat == 0)
            literals = false;
        uint8_t* to = out + i * uint64_t(channels);
        if (previous) {
            // previous may be the output buffer itself, since each byte is read before the same
            // byte is written.
            const uint8_t* before = previous + i * uint64_t(channels);
            to[0] = uint8_t(before[0] + p.r);
            to[1] = uint8_t(before[1] + p.g);
            to[2] = uint8_t(before[2] + p.b);
            if (channels == 4)
                to[3] = uint8_t(before[3] + p.a);
        } else {
            to[0] = p.r;
            to[1] = p.g;
            to[2] = p.b;
            if (channels == 4)
                to[3] = p.a;
        }
    }
    // Bytes left over make the frame invalid. By then out is already filled, as it can be in part
    // after an earlier failure.
    return at == length && repeat == 0;
}
