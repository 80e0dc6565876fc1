#pragma once

#include <cstddef>
#include <cstdint>

// QON video streams and their "qoi2" frame codec: a 24-byte stream header,
// one 8-byte index entry per frame, then length-prefixed frame records, each
// a whole picture (key frame) or the byte-wise difference from the frame
// before it (delta frame). Reentrant; nothing here allocates.

inline constexpr uint32_t kQonHeaderSize = 24;
inline constexpr uint32_t kQoi2HeaderSize = 14;
inline constexpr uint16_t kQonDeltaFlag = 0x8000;

struct Qoi2Descriptor {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t channels = 3; // 3 RGB, 4 RGBA
    uint8_t colorspace = 0;
};

struct QonHeader {
    Qoi2Descriptor frame;
    uint16_t value16 = 0;
    uint32_t frameCount = 0;
    uint32_t value32 = 0;
};

void storeU32(uint8_t* at, uint32_t value);
uint32_t loadU32(const uint8_t* at);

bool qonEncodeHeader(const QonHeader& header, uint8_t out[kQonHeaderSize]);
bool qonDecodeHeader(const uint8_t* bytes, size_t length, QonHeader* header);
bool qoi2EncodeHeader(const Qoi2Descriptor& descriptor, uint8_t out[kQoi2HeaderSize]);
bool qoi2DecodeHeader(const uint8_t* bytes, size_t length, Qoi2Descriptor* descriptor);

uint64_t qonPackIndexEntry(uint64_t offset, uint16_t flags);
void qonUnpackIndexEntry(uint64_t entry, uint64_t* offset, uint16_t* flags);

// Bytes an encoded frame never exceeds; 0 for a descriptor whose size does
// not fit in 64 bits.
uint64_t qoi2MaxEncodedSize(const Qoi2Descriptor& descriptor);

// pixels and previous (when given) hold width × height pixels of
// inputChannels bytes; *length receives the bytes written.
bool qoi2EncodeFrame(const uint8_t* pixels, int inputChannels, const Qoi2Descriptor& descriptor,
                     const uint8_t* previous, uint8_t* out, size_t capacity, size_t* length);

// Decodes into width × height pixels of outputChannels bytes (0: the
// descriptor's); with previous (same layout as the output) the stream holds
// differences to it. The whole bitstream must be consumed exactly.
bool qoi2DecodeFrame(const uint8_t* bits, size_t length, const Qoi2Descriptor* descriptor, const uint8_t* previous,
                     uint8_t* out, int outputChannels);
