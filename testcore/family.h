#pragma once

#include <cstdint>

namespace vcstandin {

// The console personalities of the toy machine. The numbers are those of
// the toy header's family field.
enum class Family : uint8_t {
    MegaDrive = 1,
    MasterSystem = 2,
    GameGear = 3,
    Sg1000 = 4,
    Pico = 5,
    Mega32x = 6,
    Firecore = 7,
};

// How the video hardware stores tiles and colours (the inspection videoKind).
enum class VideoKind : uint8_t {
    Mode5 = 1,
    Mode4 = 2,
    Tms = 3,
    Firecore = 4,
};

// The CPUs of the machine, one bit each (the debug target ids).
enum CpuBit : uint32_t {
    kCpuMain68000 = 1,
    kCpuZ80 = 2,
    kCpuSub68000 = 4,
    kCpuSh2Master = 8,
    kCpuSh2Slave = 16,
    kCpuSvp = 32,
};
constexpr int kCpuSlots = 6;

// Picture layers; a set bit in the debug mask hides the layer.
enum LayerBit : uint32_t {
    kLayerPlaneA = 1,
    kLayerPlaneB = 2,
    kLayerWindow = 4,
    kLayerSprites = 8,
    kLayerBackground = 16,
    kLayer32x = 32,
};

// Audio channel numbers.
constexpr int kChannelCount = 40;
constexpr int kChannelPsgTone1 = 0;
constexpr int kChannelYm2612First = 4;
constexpr int kChannelYm2413First = 10;
constexpr int kChannelPwmLeft = 34;
constexpr int kChannelPwmRight = 35;
constexpr int kChannelDac = 36;
constexpr int kChannelPapriumMusic = 37;
constexpr int kChannelPicoAdpcm = 38;
constexpr int kChannelPicoYmf262 = 39;

constexpr uint64_t channelRange(int first, int last)
{
    uint64_t mask = 0;
    for (int c = first; c <= last; ++c)
        mask |= uint64_t(1) << c;
    return mask;
}

struct FamilyTraits {
    Family family;
    const char* id;         // short name used by queries and the fixture tool
    const char* systemName; // inspection system name
    int systemHw;           // retro_vimocorvisio_system_hw without a header override
    bool mainIs68000;       // false: the Z80 runs the main program
    uint32_t cpus;
    uint32_t ramSize;
    bool hasSoundZ80;       // the Mega Drive family's Z80 with its own 8 KiB
    VideoKind videoKind;
    uint32_t vramSize;
    uint32_t cramSize;
    bool hasVsram;
    unsigned width;
    unsigned height;
    float aspect;
    uint32_t layers;
    uint64_t channels;
    unsigned startX;
};

const FamilyTraits& traitsOf(Family family);
bool isMegaDriveFamily(Family family);
// Family by its short id ("md", "sms", …); false when unknown.
bool familyFromId(const char* id, Family& out);

} // namespace vcstandin
