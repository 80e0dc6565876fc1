// The word forms of held input and the checks of the continuous settings.
#include "session/held_input.h"

#include <gtest/gtest.h>

namespace {

using namespace HeldInput;

// Pins the pure helpers that limit settings, pack pointer input into 64-bit words and validate
// Pico records. The words carry X and Y in their low 32 bits, and motion words also carry a
// generation that tells old input from new.
TEST(HeldInput, SettingsAreClampedToTheirRanges)
{
    // Speeds stay within 5 to 200 and land on a multiple of five.
    const std::pair<int, int> speeds[] = {{3, 5}, {97, 95}, {100, 100}, {250, 200}, {-10, 5}};
    for (const auto& [given, stored] : speeds)
        EXPECT_EQ(clampSpeedPercent(given), stored) << given;
    EXPECT_EQ(rewindStepFactor(false, 0), 1);
    EXPECT_EQ(rewindStepFactor(false, 40), 16);
    // With the flag set the factor is 0 whatever step is given; otherwise it stays within 1 to 16.
    EXPECT_EQ(rewindStepFactor(true, 7), 0);
    EXPECT_EQ(clampRewindMemoryMiB(8), 16);
    EXPECT_EQ(clampRewindMemoryMiB(4096), 1024);
}

TEST(HeldInput, AimAndAxisWords)
{
    const quint64 aim = gunAimWord(-40000, 1234, 1);
    EXPECT_EQ(motionX(aim), -32767);
    EXPECT_EQ(motionY(aim), 1234);
    EXPECT_EQ(aim >> 32, 1u);
    // The axis is a 16-bit two's complement value and reaches -32768, while an aim stops at
    // -32767.
    EXPECT_EQ(analogAxisWord(-40000), quint64(0x8000));
    EXPECT_EQ(analogAxisWord(40000), quint64(0x7FFF));
    EXPECT_EQ(kInitialAim, gunAimWord(0, 0, 1));
}

TEST(HeldInput, MotionSaturatesKeepsItsGenerationAndIsTakenPerFrame)
{
    quint64 word = packMotion(0, 0, 7);
    // Ten additions would reach 100000 and -500000. Each axis stops at its limit instead of
    // spilling into its neighbour or the generation.
    for (int i = 0; i < 10; ++i)
        word = addMotion(word, 10000, -50000);
    EXPECT_EQ(motionX(word), 32767);
    EXPECT_EQ(motionY(word), -32767);
    EXPECT_EQ(motionGeneration(word), 7u);

    const quint64 taken = frameMotion(packMotion(300, -400, 9));
    EXPECT_EQ(motionX(taken), 255);
    EXPECT_EQ(motionY(taken), -255);
    EXPECT_EQ(motionGeneration(taken), 0u);

    // The generation goes from 7 to 8, so input built before the reset can be recognised.
    const quint64 reset = resetMotion(word);
    EXPECT_EQ(motionX(reset), 0);
    EXPECT_EQ(motionY(reset), 0);
    EXPECT_EQ(motionGeneration(reset), 8u);
}

TEST(HeldInput, PicoRecordValidation)
{
    QByteArray valid(32, '\0');
    valid[0] = 1;
    valid[1] = char(255);
    valid[2] = 31;
    valid[3] = 15;
    valid[5] = 3;
    valid[7] = 3;
    valid[10] = 31;
    valid[12] = char(0xAB);
    valid[16] = 7;
    valid[17] = char(0xCD);
    valid[19] = 10;
    valid[20] = 1;
    EXPECT_TRUE(isValidPicoRecord(valid));
    EXPECT_TRUE(isValidPicoRecord(QByteArray(32, '\0')));

    struct Case {
        int index;
        quint8 value;
    };
    // Each case spoils a single byte of a valid record. Byte 1 takes 255 as a special value, yet
    // refuses 254.
    const Case refused[] = {{0, 2}, {1, 8}, {1, 254}, {2, 32}, {3, 16}, {5, 4}, {7, 4},
                            {10, 32}, {11, 1}, {16, 8}, {19, 11}, {20, 2}, {21, 1}, {31, 1}};
    for (const Case& c : refused) {
        QByteArray record = valid;
        record[c.index] = char(c.value);
        EXPECT_FALSE(isValidPicoRecord(record)) << "byte " << c.index << " = " << int(c.value);
    }
    QByteArray absent(32, '\0');
    // With byte 0 at zero, the other bytes must be zero too.
    absent[12] = 1;
    EXPECT_FALSE(isValidPicoRecord(absent));
    EXPECT_FALSE(isValidPicoRecord(valid.left(31)));
    EXPECT_FALSE(isValidPicoRecord(valid + '\0'));
}

} // namespace
