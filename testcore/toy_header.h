#pragma once

#include <cstddef>
#include <cstdint>

namespace vcstandin {

// The toy header: 48 big-endian bytes at offset 0x1C0 of the normalised
// image. It chooses everything about emulation that the content decides.
// Without the magic every field takes its default.
struct ToyHeader {
    static constexpr size_t kOffset = 0x1C0;
    static constexpr size_t kSize = 48;
    static constexpr const char* kMagic = "VCTOY001";

    enum Flag : uint32_t {
        kSaveRam = 1u << 0,
        kRtc = 1u << 1,
        kJCart = 1u << 2,
        kPaprium = 1u << 3,
        kPapriumCd = 1u << 4,
        kSvp = 1u << 5,
        kIrataFlash = 1u << 6,
        kExceptionDemo = 1u << 7,
        kLagPattern = 1u << 8,
        kSpriteZoomOff = 1u << 9,
        kStrictTmsMasks = 1u << 10,
        kNeverPolls = 1u << 11,
    };

    enum VideoMode : uint8_t {
        kVideoDefault = 0,
        kVideoH32 = 1,
        kVideoTall = 2,
        kVideoWidth299 = 3,
        kVideoWidth300 = 4,
        kVideoWidth4096 = 5,
        kVideoSwitching = 6,
    };

    enum Timing : uint8_t {
        kTimingNtsc60 = 0,
        kTimingNtsc5992 = 1,
        kTimingPal50 = 2,
        kTimingPal4970 = 3,
        kTimingFollowRegion = 4,
    };

    bool present = false;
    uint8_t family = 0;     // 0: from the file type
    uint8_t systemHw = 0;   // 0: the family's own
    uint8_t videoMode = kVideoDefault;
    uint8_t timing = kTimingNtsc60;
    uint32_t flags = 0;
    uint32_t saveRamSize = 0; // 0: 8192 with kSaveRam
    uint32_t sampleRate = 0;  // 0: 44100
    uint8_t picoPages = 0;    // 0: 6
    uint8_t videoKind = 0;    // 0: the family's own
    uint16_t lagPeriod = 0;   // 0: 4 with kLagPattern
    uint32_t entry = 0;       // 0: the standard program
    uint32_t statePadding = 0;

    bool has(Flag flag) const { return (flags & flag) != 0; }
    // Irata flash (32 KiB) is a Master System cartridge's only.
    uint32_t resolvedSaveRamSize(bool masterSystem) const;
    uint32_t resolvedSampleRate() const { return sampleRate ? sampleRate : 44100; }
    unsigned resolvedPicoPages() const { return picoPages >= 1 && picoPages <= 8 ? picoPages : 6; }
    unsigned resolvedLagPeriod() const;
};

// Reads the header of a normalised image; an image without the magic gives
// the defaults with present false.
ToyHeader readToyHeader(const uint8_t* image, size_t size);
// Writes the header with its magic; the image must hold 0x1F0 bytes.
void writeToyHeader(uint8_t* image, size_t size, const ToyHeader& header);

} // namespace vcstandin
