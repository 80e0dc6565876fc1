/*
 * Packs pointer motion, aims and axes into single 64-bit words, and limits settings and checks
 * Pico records. The motion functions unpack a word, change it and pack it again, so the limits of
 * packMotion hold after every step.
 */
#include "session/held_input.h"

#include <algorithm>

namespace HeldInput {

namespace {

quint64 packAxes(int x, int y)
{
    // The quint16 casts keep a negative x from spreading its sign over the higher bits: x = -1, y
    // = 2 gives 0x0002FFFF.
    return quint64(quint16(qint16(x))) | quint64(quint16(qint16(y))) << 16;
}

int saturate(int value)
{
    return std::clamp(value, -kMotionLimit, kMotionLimit);
}

struct ByteRule {
    int index;
    quint8 highest;
};

// The upper bounds of a kind-1 record; byte 1 may also be 255 (no page).
constexpr ByteRule kPicoRules[] = {
    {2, 31}, {3, 15}, {5, 3}, {7, 3}, {10, 31}, {11, 0}, {16, 7}, {19, 10}, {20, 1},
};

} // namespace

quint64 packMotion(int dx, int dy, quint32 generation)
{
    return packAxes(saturate(dx), saturate(dy)) | quint64(generation) << 32;
}

quint64 addMotion(quint64 word, int dx, int dy)
{
    // The deltas are limited before the addition, so the int sum cannot overflow; packMotion then
    // limits the sum, and 32000 + 1000 ends as 32767.
    return packMotion(motionX(word) + saturate(dx), motionY(word) + saturate(dy), motionGeneration(word));
}

quint64 resetMotion(quint64 word)
{
    // The generation is unsigned and wraps to 0 after its highest value, so compare generations
    // for equality, not for order.
    return packMotion(0, 0, motionGeneration(word) + 1);
}

quint64 frameMotion(quint64 word)
{
    return packAxes(std::clamp<int>(motionX(word), -kFrameMotionLimit, kFrameMotionLimit),
                    std::clamp<int>(motionY(word), -kFrameMotionLimit, kFrameMotionLimit));
}

quint64 gunAimWord(int x, int y, quint8 offscreen)
{
    return packAxes(saturate(x), saturate(y)) | quint64(offscreen) << 32;
}

quint64 analogAxisWord(int value)
{
    return quint64(quint16(qint16(std::clamp(value, -32768, 32767))));
}

int clampSpeedPercent(int percent)
{
    // Clamped first, then rounded down to a multiple of 5: 97 becomes 95, and 3 becomes 5 rather
    // than 0.
    return std::clamp(percent, 5, 200) / 5 * 5;
}

int rewindStepFactor(bool accelerating, int factor)
{
    return accelerating ? 0 : std::clamp(factor, 1, 16);
}

int clampRewindMemoryMiB(int mib)
{
    return std::clamp(mib, 16, 1024);
}

int clampFastForwardFactor(int factor)
{
    // A factor of 1 or a negative one becomes 2; only an exact 0 means unlimited.
    return factor == 0 ? 0 : std::clamp(factor, 2, 32);
}

bool isValidPicoRecord(const QByteArray& record)
{
    if (record.size() != kPicoRecordSize)
        return false;
    // Read as unsigned, since a plain char may be signed and 255 would then compare as -1.
    const auto byte = [&record](int index) { return quint8(record.at(index)); };
    if (byte(0) == 0)
        return std::all_of(record.cbegin() + 1, record.cend(), [](char value) { return value == 0; });
    if (byte(0) != 1)
        return false;
    if (byte(kPicoPageByte) > 7 && byte(kPicoPageByte) != kPicoNoPage)
        return false;
    // Bytes below 21 that have no rule, such as 4 and 6, may hold any value.
    for (const ByteRule& rule : kPicoRules) {
        if (byte(rule.index) > rule.highest)
            return false;
    }
    for (int index = 21; index < kPicoRecordSize; ++index) {
        if (byte(index) != 0)
            return false;
    }
    return true;
}

} // namespace HeldInput
