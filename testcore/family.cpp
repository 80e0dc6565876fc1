/*
 * Keeps one constant row of hardware figures per console personality and finds rows by enum value
 * or by short id. Both lookups scan the same table from the top, and the 68000 test goes through
 * the enum lookup. The rows have static storage, so a returned reference stays valid for the whole
 * run.
 */
#include "testcore/family.h"

#include <cstring>

namespace vcstandin {

namespace {

// The DAC bit is number 36, so these masks need 64 bits.
constexpr uint64_t kMdChannels = channelRange(0, 9) | channelRange(kChannelDac, kChannelDac);
constexpr uint64_t kPsgChannels = channelRange(0, 3);

// Values are matched to FamilyTraits by position, so a field added or moved there must change in
// every row.
const FamilyTraits kTraits[] = {
    {Family::MegaDrive, "md", "Mega Drive", 128, true, kCpuMain68000 | kCpuZ80, 65536, true, VideoKind::Mode5, 65536,
     128, true, 320, 224, 4.0f / 3.0f, 0x1F, kMdChannels, 160},
    {Family::MasterSystem, "sms", "Master System", 32, false, kCpuZ80, 8192, false, VideoKind::Mode4, 16384, 32,
     false, 256, 192, 4.0f / 3.0f, 0x19, kPsgChannels, 160},
    {Family::GameGear, "gg", "Game Gear", 64, false, kCpuZ80, 8192, false, VideoKind::Mode4, 16384, 64, false, 160,
     144, 10.0f / 9.0f, 0x19, kPsgChannels, 80},
    {Family::Sg1000, "sg", "SG-1000", 1, false, kCpuZ80, 8192, false, VideoKind::Tms, 16384, 32, false, 256, 192,
     4.0f / 3.0f, 0x19, kPsgChannels, 160},
    {Family::Pico, "pico", "Pico", 130, true, kCpuMain68000, 65536, false, VideoKind::Mode5, 65536, 128, true, 320,
     224, 4.0f / 3.0f, 0x1F, kPsgChannels | channelRange(kChannelPicoAdpcm, kChannelPicoAdpcm), 160},
    // The 32X parts (SH-2 CPUs, layer 5, PWM channels) join while the 32X
    // hardware is active; see Machine.
    {Family::Mega32x, "32x", "Mega Drive + 32X", 128, true, kCpuMain68000 | kCpuZ80, 65536, true, VideoKind::Mode5,
     65536, 128, true, 320, 224, 4.0f / 3.0f, 0x1F, kMdChannels, 160},
    {Family::Firecore, "firecore", "Firecore", 128, true, kCpuMain68000 | kCpuZ80, 65536, true, VideoKind::Firecore,
     131072, 2048, true, 320, 224, 4.0f / 3.0f, 0x1F, kMdChannels, 160},
};

} // namespace

const FamilyTraits& traitsOf(Family family)
{
    for (const FamilyTraits& traits : kTraits) {
        if (traits.family == family)
            return traits;
    }
    // A value without a row, such as 0, gets the Mega Drive row.
    return kTraits[0];
}

bool isMegaDriveFamily(Family family)
{
    // Also true for Pico, whose row has no sound Z80.
    return traitsOf(family).mainIs68000;
}

bool familyFromId(const char* id, Family& out)
{
    for (const FamilyTraits& traits : kTraits) {
        // Case-sensitive; on failure `out` keeps its old value.
        if (std::strcmp(traits.id, id) == 0) {
            out = traits.family;
            return true;
        }
    }
    return false;
}

} // namespace vcstandin
