// Frame fetch of an MMI medium's QON video: the nearest frame to start at,
// forward decoding, and the last decoded frame kept for the next request.
#include "media/mmi_reader_parts.h"

#include <cstring>
#include <new>

namespace {

// Limits how far one request may walk back, and so how many frames it may have to decode: at most
// 601, the wanted one included.
constexpr uint32_t kMaxSeekBack = 600;

struct FrameRecord {
    uint64_t position = 0; // of the record's length word, inside the entry
    bool delta = false;
};

// Reads the frame's 8-byte index entry and turns its offset, which counts from the end of the
// index, into a position inside the video entry. Flag bits other than the top one must be zero.
bool readRecordPlace(MmiImageReader& reader, int medium, uint32_t frame, FrameRecord* record)
{
    const MmiMediumStreams& streams = reader.streams[medium];
    const uint64_t indexAt = kQonHeaderSize + 8 * uint64_t(frame);
    // At most the entry's size, as checked when the image was opened, so the subtractions below
    // cannot wrap.
    const uint64_t frameArea = kQonHeaderSize + 8 * uint64_t(streams.qon.frameCount);
    uint8_t bytes[8];
    if (indexAt + 8 > streams.video.size || !readAt(reader.video.get(), streams.video.offset + indexAt, bytes, 8))
        return false;
    uint64_t offset = 0;
    uint16_t flags = 0;
    qonUnpackIndexEntry(loadU64(bytes), &offset, &flags);
    // Compares by subtraction, so a huge offset cannot overflow a sum. At least the 4 bytes of the
    // length word must remain.
    if ((flags & 0x7FFF) != 0 || offset > streams.video.size - frameArea
        || streams.video.size - frameArea - offset < 4)
        return false;
    record->position = frameArea + offset;
    record->delta = (flags & kQonDeltaFlag) != 0;
    return true;
}

// The frame decoding starts at, or false when none within reach.
bool findStart(MmiImageReader& reader, int medium, uint32_t frame, uint32_t* start)
{
    const MmiVideoState& state = reader.videoState;
    for (uint32_t back = 0; back <= kMaxSeekBack && back <= frame; ++back) {
        const uint32_t candidate = frame - back;
        FrameRecord record;
        if (!readRecordPlace(reader, medium, candidate, &record))
            return false;
        // Decoding can start at a full frame, or at a delta frame whose predecessor is still in
        // decoded. With frame 41 cached and 43 wanted, both deltas, the walk tries 43, then stops
        // at 42.
        if (!record.delta || (candidate > 0 && state.cachedMedium == medium && state.cachedFrame == candidate - 1)) {
            *start = candidate;
            return true;
        }
        if (candidate == 0)
            return false;
    }
    return false;
}

// Decodes one record into producing. A delta record builds on decoded, which must then hold the
// frame just before; findStart and the ascending loop in fetchFrame see to that.
bool decodeFrame(MmiImageReader& reader, int medium, uint32_t frame)
{
    MmiVideoState& state = reader.videoState;
    const MmiMediumStreams& streams = reader.streams[medium];
    FrameRecord record;
    uint8_t lengthBytes[4];
    if (!readRecordPlace(reader, medium, frame, &record)
        || !readAt(reader.video.get(), streams.video.offset + record.position, lengthBytes, 4))
        return false;
    const uint64_t length = loadU32(lengthBytes);
    const uint64_t maxLength = qoi2MaxEncodedSize(streams.qon.frame);
    // The length must fit the compressed buffer, sized for the largest encoded frame, and what is
    // left of the entry after the length word.
    if (length < 1 || length > maxLength || streams.video.size - record.position - 4 < length)
        return false;
    if (state.compressed.size() < maxLength)
        state.compressed.resize(size_t(maxLength));
    if (!readAt(reader.video.get(), streams.video.offset + record.position + 4, state.compressed.data(), size_t(length))
        || !qoi2DecodeFrame(state.compressed.data(), size_t(length), &streams.qon.frame,
                            record.delta ? state.decoded.data() : nullptr, state.producing.data(), 3))
        return false;
    ++state.framesDecoded;
    state.cachedMedium = medium;
    state.cachedFrame = frame;
    // Swapped only after success, since the decoder reads the old frame from decoded while it
    // writes the new one. Swapping also avoids copying the pixels.
    state.producing.swap(state.decoded);
    return true;
}

// Buffers only grow, so media of different sizes can share them. Both new vectors exist before
// either swap, so a failed allocation leaves the old pair intact.
bool ensureFrameBuffers(MmiVideoState& state, size_t bytes)
{
    if (state.decoded.size() >= bytes && state.producing.size() >= bytes)
        return true;
    try {
        std::vector<uint8_t> producing(bytes);
        std::vector<uint8_t> decoded(bytes);
        state.producing.swap(producing);
        state.decoded.swap(decoded);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new buffers hold no picture, so the cached frame must be forgotten before anyone builds
    // a delta on it.
    state.cachedMedium = -1;
    return true;
}

// Leaves the wanted frame in decoded. A repeated request returns at once, and the next frame in
// sequence costs a single decode.
bool fetchFrame(MmiImageReader& reader, int medium, uint32_t frame)
{
    MmiVideoState& state = reader.videoState;
    const MmiMedium& record = reader.media[medium];
    if (!ensureFrameBuffers(state, size_t(record.videoWidth) * record.videoHeight * 3))
        return false;
    if (state.cachedMedium == medium && state.cachedFrame == frame)
        return true;
    uint32_t start = 0;
    if (!findStart(reader, medium, frame, &start))
        return false;
    try {
        for (uint32_t at = start; at <= frame; ++at) {
            if (!decodeFrame(reader, medium, at))
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

bool mmiReadVideoFrame(MmiImageReader* reader, int medium, uint32_t frame, uint8_t* destination,
                       size_t destinationSize, size_t stride)
{
    const MmiMedium* record = mmiMedium(reader, medium);
    if (!record || !record->hasVideo || !destination || frame >= record->videoFrameCount)
        return false;
    const size_t row = size_t(record->videoWidth) * 3;
    const size_t rows = record->videoHeight - 1;
    // The last row needs only its own bytes, not a full stride. For 4 pixels by 3 rows at stride
    // 16 that is 2 * 16 + 12 = 44 bytes. The division keeps the sum from overflowing size_t.
    if (stride < row || (rows > 0 && stride > (SIZE_MAX - row) / rows) || destinationSize < rows * stride + row)
        return false;
    if (!fetchFrame(*reader, medium, frame)) {
        // After a failure nothing in decoded is reused; the next request has to start from a full
        // frame.
        reader->videoState.cachedMedium = -1;
        return false;
    }
    const uint8_t* from = reader->videoState.decoded.data();
    for (uint32_t y = 0; y < record->videoHeight; ++y)
        std::memcpy(destination + y * stride, from + y * row, row);
    return true;
}
