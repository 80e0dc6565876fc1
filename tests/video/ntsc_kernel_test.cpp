// The NTSC kernel tables and the CPU row filter: table sizes, exact sums
// for uniform rows, output widths and the saturating decode.
#include "video/ntsc_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

const NtscKernel& kernelFor(int preset, bool megaDrive)
{
    static std::map<std::pair<int, bool>, NtscKernel> kernels;
    auto found = kernels.find({preset, megaDrive});
    if (found == kernels.end())
        found = kernels.emplace(std::make_pair(preset, megaDrive), buildNtscKernel(preset, megaDrive)).first;
    return found->second;
}

// The entries each output phase adds for a row of one colour.
std::vector<std::vector<int>> phaseSets(bool megaDrive)
{
    if (megaDrive) {
        std::vector<std::vector<int>> sets(4);
        for (int phase = 0; phase < 4; ++phase) {
            for (int k = 0; k < 8; ++k)
                sets[size_t(phase)].push_back(((2 * k + (phase & 1)) % 16) + 16 * ((k + (phase >> 1)) % 2));
        }
        return sets;
    }
    return {{26, 38, 7, 19, 31, 0},  {27, 39, 8, 20, 32, 1},  {40, 9, 21, 33, 2, 14}, {41, 10, 22, 34, 3, 15},
            {11, 23, 35, 4, 16, 28}, {12, 24, 36, 5, 17, 29}, {13, 25, 37, 6, 18, 30}};
}

uint32_t phaseSum(const NtscKernel& kernel, int group, const std::vector<int>& set)
{
    uint32_t sum = 0;
    for (int entry : set)
        sum += kernel.group(group)[entry];
    return sum;
}

uint32_t expanded(int channel, int bits)
{
    const int value = channel >> (8 - bits);
    return uint32_t(value << (8 - bits) | value >> (2 * bits - 8));
}

uint32_t referenceDecode(uint32_t sum)
{
    const auto channel = [&](int shift) { return std::min(std::max(int((sum >> shift) & 1023) - 512, 0), 255); };
    return 0xFF000000u | expanded(channel(21), 5) << 16 | expanded(channel(11), 6) << 8 | expanded(channel(1), 5);
}

std::vector<uint32_t> filtered(const std::vector<uint32_t>& row, int preset, bool megaDrive)
{
    std::vector<uint32_t> out(size_t(ntscOutputWidth(int(row.size()), megaDrive)), 0);
    ntscFilterRow(kernelFor(preset, megaDrive), megaDrive, row.data(), int(row.size()), out.data());
    return out;
}

} // namespace

TEST(NtscKernel, TableSizesAndUnknownPresets)
{
    EXPECT_EQ(kernelFor(2, true).entries.size() * 4, 8388608u);
    EXPECT_EQ(kernelFor(2, false).entries.size() * 4, 11010048u);
    for (int preset : {0, 5, -1}) {
        EXPECT_TRUE(buildNtscKernel(preset, true).isEmpty());
        EXPECT_TRUE(buildNtscKernel(preset, false).isEmpty());
    }
}

// Every phase of a uniform row adds up to the same value in every group, so
// a single colour comes out as one colour whatever the phase.
TEST(NtscKernel, EveryPhaseOfAGroupSumsToOneValue)
{
    for (bool megaDrive : {true, false}) {
        const auto sets = phaseSets(megaDrive);
        for (int preset = 1; preset <= 4; ++preset) {
            const NtscKernel& kernel = kernelFor(preset, megaDrive);
            int mismatches = 0;
            for (int group = 0; group < kNtscGroups; ++group) {
                const uint32_t first = phaseSum(kernel, group, sets[0]);
                for (const auto& set : sets)
                    mismatches += phaseSum(kernel, group, set) != first;
            }
            EXPECT_EQ(mismatches, 0) << "preset " << preset << " megaDrive " << megaDrive;
        }
    }
}

TEST(NtscFilterRow, OutputWidths)
{
    struct Case {
        int width;
        int expected;
    };
    for (const Case& c : {Case {256, 602}, Case {320, 640}, Case {300, 600}, Case {299, 700}}) {
        const bool megaDrive = ntscUsesMegaDrive(c.width);
        EXPECT_EQ(ntscOutputWidth(c.width, megaDrive), c.expected) << c.width;
        const std::vector<uint32_t> row(size_t(c.width), 0xFF336699u);
        const auto out = filtered(row, 2, megaDrive);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0u), 0) << c.width;
    }
    EXPECT_EQ(ntscOutputWidth(1, true), 2);
    EXPECT_EQ(ntscOutputWidth(1, false), 7);
    EXPECT_EQ(ntscOutputWidth(0, true), 0);
}

TEST(NtscFilterRow, NothingIsWrittenForBadArguments)
{
    const NtscKernel& kernel = kernelFor(2, true);
    std::vector<uint32_t> out(8, 0x12345678u);
    const uint32_t pixel = 0xFFFFFFFFu;
    ntscFilterRow(kernel, true, nullptr, 1, out.data());
    ntscFilterRow(kernel, true, &pixel, 0, out.data());
    ntscFilterRow(kernel, true, &pixel, -3, out.data());
    ntscFilterRow(kernel, false, &pixel, 1, out.data());
    ntscFilterRow(NtscKernel(), true, &pixel, 1, out.data());
    ntscFilterRow(kernel, true, &pixel, 1, nullptr);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x12345678u), 8);
}

// Uniform rows, edges included, give one colour: the decoded packed value.
TEST(NtscFilterRow, UniformRowsGiveOneColour)
{
    std::vector<uint32_t> colours {0xFF000000u, 0xFFFFFFFFu};
    std::mt19937 random(7);
    while (colours.size() < 16)
        colours.push_back(0xFF000000u | (random() & 0xFFFFFFu));
    for (bool megaDrive : {true, false}) {
        const auto sets = phaseSets(megaDrive);
        for (int preset = 1; preset <= 4; ++preset) {
            for (uint32_t colour : colours) {
                for (int width : {1, 2, 5, megaDrive ? 320 : 256}) {
                    SCOPED_TRACE(testing::Message() << std::hex << colour << std::dec << " preset " << preset
                                                    << " md " << megaDrive << " width " << width);
                    const auto out = filtered(std::vector<uint32_t>(size_t(width), colour), preset, megaDrive);
                    const uint32_t packed = phaseSum(kernelFor(preset, megaDrive), ntscColourGroup(colour), sets[0]);
                    EXPECT_EQ(std::count(out.begin(), out.end(), ntscDecode(packed)), std::ptrdiff_t(out.size()));
                    if (colour == 0xFF000000u || colour == 0xFFFFFFFFu) {
                        EXPECT_EQ(out.front(), colour);
                    }
                }
            }
        }
    }
}

// A single pixel is spread over its own outputs only; a change in one input
// pixel stays within the filter's reach.
TEST(NtscFilterRow, EdgePixelsRepeatTheRowEnds)
{
    for (bool megaDrive : {true, false}) {
        std::vector<uint32_t> row(megaDrive ? 320 : 256, 0xFF204080u);
        const auto before = filtered(row, 2, megaDrive);
        row.back() = 0xFFFFFFFFu;
        const auto after = filtered(row, 2, megaDrive);
        EXPECT_EQ(before.front(), after.front());
        EXPECT_NE(before.back(), after.back());
    }
}

TEST(NtscDecode, BranchFreeClampMatchesTheReference)
{
    std::mt19937 random(11);
    for (int field = 0; field < 3; ++field) {
        const int shift = 21 - field * 10;
        for (uint32_t v = 0; v < 1024; ++v) {
            for (int trial = 0; trial < 8; ++trial) {
                const uint32_t others = random() & ~(1023u << shift);
                const uint32_t sum = others | v << shift;
                ASSERT_EQ(ntscDecode(sum), referenceDecode(sum)) << std::hex << sum;
            }
        }
    }
}
