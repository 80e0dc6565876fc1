// The NTSC kernel tables and the CPU row filter: table sizes, entries and
// uniform rows against values worked out again from the kernel's formulas,
// output widths and the saturating decode.
#include "video/ntsc_kernel.h"

#include "tests/video/ntsc_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// Builds a kernel at its first request and keeps it for the whole run, so the tests share one
// table of eight megabytes or more per preset and variant. The returned reference stays valid
// while later kernels are added, because std::map does not move its nodes.
const NtscKernel& kernelFor(int preset, bool megaDrive)
{
    static std::map<std::pair<int, bool>, NtscKernel> kernels;
    auto found = kernels.find({preset, megaDrive});
    if (found == kernels.end())
        found = kernels.emplace(std::make_pair(preset, megaDrive), buildNtscKernel(preset, megaDrive)).first;
    return found->second;
}

// The addition wraps at 32 bits. Entries are stored with the 512 offset of their three channels
// taken off, so a channel below its middle borrows from the field above it, and the sum modulo
// 2^32 settles those borrows.
uint32_t phaseSum(const NtscKernel& kernel, int group, const std::vector<int>& set)
{
    uint32_t sum = 0;
    for (int entry : set)
        sum += kernel.group(group)[entry];
    return sum;
}

// Cuts an 8-bit channel to its top bits and fills the freed low bits with a copy of the highest
// ones, so that full scale stays 255. For 200 at 5 bits: 200 >> 3 is 25, 25 << 3 is 200, 25 >> 2
// is 6, which gives 206.
uint32_t expanded(int channel, int bits)
{
    const int value = channel >> (8 - bits);
    return uint32_t(value << (8 - bits) | value >> (2 * bits - 8));
}

// The fields start at bits 21, 11 and 1, ten bits each, and hold the channel plus 512. A field of
// 500 gives -12 and is clamped to 0, 600 gives 88, and 800 gives 288 and is clamped to 255.
uint32_t referenceDecode(uint32_t sum)
{
    const auto channel = [&](int shift) { return std::min(std::max(int((sum >> shift) & 1023) - 512, 0), 255); };
    return 0xFF000000u | expanded(channel(21), 5) << 16 | expanded(channel(11), 6) << 8 | expanded(channel(1), 5);
}

std::vector<uint32_t> filtered(const std::vector<uint32_t>& row, int preset, bool megaDrive)
{
    // Zero marks an output that was not written: a decoded pixel has alpha 0xFF and so cannot be
    // 0. The width test counts on this.
    std::vector<uint32_t> out(size_t(ntscOutputWidth(int(row.size()), megaDrive)), 0);
    ntscFilterRow(kernelFor(preset, megaDrive), megaDrive, row.data(), int(row.size()), out.data());
    return out;
}

} // namespace

TEST(NtscKernel, TableSizesAndUnknownPresets)
{
    // 65536 colour groups of 32 entries (two alignments of 16) or 42 entries (three of 14), four
    // bytes each.
    EXPECT_EQ(kernelFor(2, true).entries.size() * 4, 8388608u);
    EXPECT_EQ(kernelFor(2, false).entries.size() * 4, 11010048u);
    for (int preset : {0, 5, -1}) {
        EXPECT_TRUE(buildNtscKernel(preset, true).isEmpty());
        EXPECT_TRUE(buildNtscKernel(preset, false).isEmpty());
    }
}

// Every output phase of a uniform row adds up to the colour's packed value,
// and the entries the error correction leaves alone are the formulas' own,
// in every group of every preset and variant.
TEST(NtscKernel, EntriesAndPhaseSumsFollowTheFormulas)
{
    for (bool megaDrive : {true, false}) {
        const auto sets = ntscReferencePhaseSets(megaDrive);
        const auto corrected = ntscReferenceCorrectedEntries(megaDrive);
        for (int preset = 1; preset <= 4; ++preset) {
            SCOPED_TRACE(testing::Message() << "preset " << preset << " megaDrive " << megaDrive);
            const NtscKernel& kernel = kernelFor(preset, megaDrive);
            const NtscReference reference(preset, megaDrive);
            int wrongSums = 0;
            int wrongEntries = 0;
            for (int group = 0; group < kNtscGroups; ++group) {
                const NtscReferenceGroup expected = reference.group(group);
                for (const auto& set : sets) {
                    // The counter is raised only on a mismatch, so the first wrong group of a
                    // preset is printed while the total still covers all of them.
                    if (phaseSum(kernel, group, set) != expected.packed && wrongSums++ == 0)
                        ADD_FAILURE() << "group " << group << std::hex << " sums to " << phaseSum(kernel, group, set)
                                      << ", packed " << expected.packed;
                }
                for (int entry = 0; entry < kernel.entrySize(); ++entry) {
                    // Corrected entries differ from the formula by design, as they take up the
                    // rounding error of their phase set. They are still checked, through the sums
                    // above, since each set holds one of them.
                    if (std::count(corrected.begin(), corrected.end(), entry) == 0
                        && kernel.group(group)[entry] != expected.entries[size_t(entry)] && wrongEntries++ == 0)
                        ADD_FAILURE() << "group " << group << " entry " << entry << std::hex << ": "
                                      << kernel.group(group)[entry] << ", formula " << expected.entries[size_t(entry)];
                }
            }
            EXPECT_EQ(wrongSums, 0);
            EXPECT_EQ(wrongEntries, 0);
        }
    }
}

TEST(NtscFilterRow, OutputWidths)
{
    struct Case {
        int width;
        int expected;
    };
    // The Mega Drive variant gives two outputs a pixel, the other seven for every three pixels
    // begun: 256 pixels are 86 groups, hence 602. 300 and 299 sit on either side of the switch
    // between the variants.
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
    // Eight outputs are enough for a one-pixel row of either variant (2 or 7), so a stray write
    // would land in the buffer and change the marker.
    std::vector<uint32_t> out(8, 0x12345678u);
    const uint32_t pixel = 0xFFFFFFFFu;
    ntscFilterRow(kernel, true, nullptr, 1, out.data());
    ntscFilterRow(kernel, true, &pixel, 0, out.data());
    ntscFilterRow(kernel, true, &pixel, -3, out.data());
    // Here the table belongs to the other variant, whose groups have a different size.
    ntscFilterRow(kernel, false, &pixel, 1, out.data());
    ntscFilterRow(NtscKernel(), true, &pixel, 1, out.data());
    ntscFilterRow(kernel, true, &pixel, 1, nullptr);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x12345678u), 8);
}

// Uniform rows, edges included, give one colour: the decoded packed value.
TEST(NtscFilterRow, UniformRowsGiveOneColour)
{
    std::vector<uint32_t> colours {0xFF000000u, 0xFFFFFFFFu};
    // A fixed seed gives the same colours in every run, so a failure can be repeated.
    std::mt19937 random(7);
    while (colours.size() < 16)
        colours.push_back(0xFF000000u | (random() & 0xFFFFFFu));
    for (bool megaDrive : {true, false}) {
        for (int preset = 1; preset <= 4; ++preset) {
            const NtscReference reference(preset, megaDrive);
            for (uint32_t colour : colours) {
                // 1, 2, 5 and 256 all leave the last group of three pixels incomplete, so the
                // filter has to fill in past the row's end.
                for (int width : {1, 2, 5, megaDrive ? 320 : 256}) {
                    SCOPED_TRACE(testing::Message() << std::hex << colour << std::dec << " preset " << preset
                                                    << " md " << megaDrive << " width " << width);
                    const auto out = filtered(std::vector<uint32_t>(size_t(width), colour), preset, megaDrive);
                    const uint32_t packed = reference.group(ntscReferenceColourGroup(colour)).packed;
                    EXPECT_EQ(std::count(out.begin(), out.end(), referenceDecode(packed)), std::ptrdiff_t(out.size()));
                    // Independent of the reference: in every preset white reaches 768 in each
                    // field, 256 above the offset, and is clamped to 255, while black stays at 512
                    // and gives 0.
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
        // 21, 11 and 1: the red, green and blue fields in turn.
        const int shift = 21 - field * 10;
        for (uint32_t v = 0; v < 1024; ++v) {
            for (int trial = 0; trial < 8; ++trial) {
                // Random values in the other two fields and in the unused bits 0 and 31 show
                // whether a neighbour leaks into the field under test.
                const uint32_t others = random() & ~(1023u << shift);
                const uint32_t sum = others | v << shift;
                ASSERT_EQ(ntscDecode(sum), referenceDecode(sum)) << std::hex << sum;
            }
        }
    }
}
