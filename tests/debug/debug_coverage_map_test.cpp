/*
 * Exercises the record of which source bytes were executed or read. Each test allocates a map from
 * descriptors, feeds it access events and then compares counters, packed cells, page bytes and the
 * revision. Events reach the map through recordAccess, or through coverageAccessCallback, which
 * first looks at a flag shared with the caller. The revision serves as the change detector
 * throughout: a test reads it before an action and checks how far it moved. Allocation has to
 * succeed before events can be attributed to a source.
 */
#include "debug/debug_coverage_map.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CoverageSourceDescriptor descriptor(quint32 id, quint32 size, quint32 execCpus = 1, quint32 readCpus = 3,
                                    const char* name = "ROM")
{
    CoverageSourceDescriptor d;
    d.id = id;
    d.size = size;
    d.execCpuMask = execCpus;
    d.readCpuMask = readCpus;
    // strncpy fills the rest of the array with zeros, so a short name leaves no uninitialised
    // bytes in the descriptor.
    std::strncpy(d.name, name, sizeof d.name);
    return d;
}

// The processor comes last here so that it can default to 1, although it is the first field of the
// event. Kind 1 is an execution and kind 2 a read.
CoverageAccessEvent access(quint32 kind, quint32 source, quint32 offset, quint32 length, quint32 cpu = 1)
{
    return {cpu, kind, source, offset, length};
}

class CoverageMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // Id 2 is left out on purpose, so the tests have an unused slot between two used ones.
        // Source 3 admits processor 2 alone, while source 1 is executable by processor 1 and
        // readable by 1 and 2.
        ASSERT_TRUE(map.allocate({descriptor(1, 5), descriptor(3, 600, 2, 2)}, QStringLiteral("toy"), "\x01\xab", error))
            << error.toStdString();
    }

    DebugCoverageSource source(quint32 id) const
    {
        for (const DebugCoverageSource& s : map.sources()) {
            if (s.id == id)
                return s;
        }
        return {};
    }

    DebugCoverageMap map;
};

TEST_F(CoverageMapTest, IgnoredEventsChangeNothingNotEvenTheRevision)
{
    const quint64 revision = map.revision();
    map.recordAccess(access(3, 1, 0, 1));
    map.recordAccess(access(0, 1, 0, 1));
    map.recordAccess(access(1, 1, 0, 0));
    // The inactive state has to be checked before the source lookup: on an active map the event
    // for id 99 would raise the unknown counter and the revision.
    map.setActive(false);
    map.recordAccess(access(1, 1, 0, 1));
    map.recordAccess(access(1, 99, 0, 1));
    EXPECT_EQ(map.revision(), revision);
    EXPECT_EQ(map.unknownCode(), 0u);
    EXPECT_FALSE(map.dirty());
}

TEST_F(CoverageMapTest, UnattributedBytesAreCountedWholeAndTouchNoCell)
{
    // An event that doesn't fit is never split. Offset 2 with length 4 ends at 6 in a source of 5
    // bytes, and all 4 bytes count as unknown, not just the last. In the wrapping case 1 +
    // 0xFFFFFFFF is 0 in 32 bits, which would pass a naive end check.
    const struct {
        const char* name;
        CoverageAccessEvent event;
        quint64 unknownCode;
        quint64 unknownData;
    } cases[] = {
        {"exec from a processor that cannot execute there", access(1, 1, 0, 2, 2), 2, 0},
        {"read from an unselected processor", access(2, 1, 0, 3, 4), 0, 3},
        {"one byte past the end", access(1, 1, 2, 4), 4, 0},
        {"offset at the end", access(2, 1, 5, 1), 0, 1},
        {"a length that wraps", access(1, 1, 1, 0xFFFFFFFF), 0xFFFFFFFF, 0},
        {"an unused slot", access(1, 2, 0, 7), 7, 0},
        {"id 64 and above", access(2, 64, 0, 9, 1), 0, 9},
        {"id 0", access(1, 0, 0, 1), 1, 0},
    };
    for (const auto& c : cases) {
        // Allocating again resets the counters and cells, so every case starts from an empty map.
        // The revision is read after this call because only its change by one matters.
        SetUp();
        const quint64 revision = map.revision();
        map.recordAccess(c.event);
        EXPECT_EQ(map.unknownCode(), c.unknownCode) << c.name;
        EXPECT_EQ(map.unknownData(), c.unknownData) << c.name;
        EXPECT_EQ(map.revision(), revision + 1) << c.name;
        EXPECT_TRUE(map.dirty()) << c.name;
        EXPECT_EQ(source(1).code + source(1).data + source(3).code + source(3).data, 0u) << c.name;
        EXPECT_EQ(std::count(map.cells().begin(), map.cells().end(), 0), qsizetype(map.cells().size())) << c.name;
    }
}

TEST_F(CoverageMapTest, BitsAndCountersRiseOnlyForNewlySetBytes)
{
    map.recordAccess(access(1, 1, 1, 4)); // ends exactly at the size
    EXPECT_EQ(source(1).code, 4u);
    // A page holds one byte per source byte: 1 for executed, 2 for read, 3 for both. The explicit
    // length 5 is needed because the literal begins with a zero byte and would otherwise be taken
    // as empty.
    EXPECT_EQ(map.pageBytes(1, 0, 256), QByteArray("\0\1\1\1\1", 5));
    const quint64 revision = map.revision();
    map.recordAccess(access(1, 1, 2, 1));
    EXPECT_EQ(map.revision(), revision);
    // Byte 0 was untouched and becomes read, while byte 1 was already executed and becomes both.
    // That gives data 2 and both 1, and the revision rises once for the event, not once per byte.
    map.recordAccess(access(2, 1, 0, 2, 2));
    EXPECT_EQ(source(1).data, 2u);
    EXPECT_EQ(source(1).both, 1u);
    EXPECT_EQ(map.revision(), revision + 1);
    EXPECT_EQ(map.pageBytes(1, 0, 256), QByteArray("\2\3\1\1\1", 5));
    // Source 3 starts at cell byte 2, after source 1's two.
    map.recordAccess(access(1, 3, 0, 1, 2));
    // Four source bytes share one cell byte, two bits each, lowest bits first. Five bytes round up
    // to two cell bytes, so a new source starts on a fresh one. In the check below, byte 1 with
    // value 3 lands at 3 << 2 = 0x0C and byte 3 with value 1 at 1 << 6 = 0x40.
    EXPECT_EQ(map.cells()[2], 1);
    // Bytes 0-3 of source 1: read, both, exec, exec.
    EXPECT_EQ(map.cells()[0], 0x02 | 0x0C | 0x10 | 0x40);
}

TEST_F(CoverageMapTest, PagesStopAtTheSourceEnd)
{
    // 600 - 512 leaves 88 bytes. A request for 1000 is capped at 256, and an offset equal to the
    // size gives an empty page, as do an unused id and an id outside the table.
    EXPECT_EQ(map.pageBytes(3, 512, 256).size(), 88);
    EXPECT_EQ(map.pageBytes(3, 256, 256).size(), 256);
    EXPECT_EQ(map.pageBytes(3, 0, 1000).size(), 256);
    EXPECT_TRUE(map.pageBytes(3, 600, 256).isEmpty());
    EXPECT_TRUE(map.pageBytes(2, 0, 256).isEmpty());
    EXPECT_TRUE(map.pageBytes(64, 0, 256).isEmpty());
}

TEST_F(CoverageMapTest, ClearZeroesWhatWasRecordedOnlyWhenSomethingWas)
{
    const quint64 revision = map.revision();
    map.clear();
    EXPECT_EQ(map.revision(), revision);
    map.recordAccess(access(1, 1, 0, 5));
    map.recordAccess(access(1, 9, 0, 5));
    map.clear();
    // One step each for the attributed event, the unknown event (id 9 is not allocated) and the
    // clear. The clear on the untouched map above added none.
    EXPECT_EQ(map.revision(), revision + 3);
    EXPECT_EQ(source(1).code, 0u);
    EXPECT_EQ(map.unknownCode(), 0u);
    EXPECT_EQ(map.sources().size(), 2);
    EXPECT_EQ(map.cells().size(), 2u + 150u);
    EXPECT_TRUE(map.active());
}

TEST(CoverageMapAllocation, CellBytesAndRefusals)
{
    DebugCoverageMap map;
    QString error;
    // The descriptors arrive unsorted and are laid out by id: one cell byte for id 1, one for id 2
    // and two for id 5. Offset 4 of source 5 therefore falls in cell 3.
    ASSERT_TRUE(map.allocate({descriptor(5, 5), descriptor(1, 1), descriptor(2, 4)}, {}, {}, error));
    EXPECT_EQ(map.cells().size(), 4u);
    EXPECT_EQ(map.sources().size(), 3);
    EXPECT_EQ(map.sources()[0].id, 1u);
    map.recordAccess(access(1, 5, 4, 1));
    EXPECT_EQ(map.cells()[3], 1);

    const quint64 revision = map.revision();
    // The limit applies to cell bytes, not source bytes: 268435456 / 4 is exactly 64 MiB, and one
    // more source byte needs one more cell byte. For 0xFFFFFFFF, rounding up with size + 3 in 32
    // bits would wrap to 2 and give no cells at all, so the sum needs a wider type.
    const struct {
        const char* name;
        QList<CoverageSourceDescriptor> descriptors;
        QString message;
    } refused[] = {
        {"none", {}, QStringLiteral("Не найдены подходящие области физической памяти.")},
        {"id 0", {descriptor(0, 4)}, QStringLiteral("Ядро вернуло неверное описание области покрытия.")},
        {"id 64", {descriptor(64, 4)}, QStringLiteral("Ядро вернуло неверное описание области покрытия.")},
        {"size 0", {descriptor(1, 0)}, QStringLiteral("Ядро вернуло неверное описание области покрытия.")},
        {"duplicate", {descriptor(2, 4), descriptor(2, 8)},
         QStringLiteral("Ядро вернуло неверное описание области покрытия.")},
        {"one cell byte too many", {descriptor(1, 268435456), descriptor(2, 1)},
         QStringLiteral("Карта покрытия превышает 64 МиБ.")},
        {"sizes that would wrap 32 bits", {descriptor(1, 0xFFFFFFFF), descriptor(2, 0xFFFFFFFF)},
         QStringLiteral("Карта покрытия превышает 64 МиБ.")},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(map.allocate(c.descriptors, {}, {}, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
    QList<CoverageSourceDescriptor> tooMany;
    // Ids 1 to 63 are followed by 64 % 64 = 0, which makes 64 entries. The message is the one for
    // an unsuitable count, not the one for a bad id, so the count is checked first.
    for (quint32 id = 1; id <= 64; ++id)
        tooMany.append(descriptor(id % 64, 1));
    EXPECT_FALSE(map.allocate(tooMany, {}, {}, error));
    EXPECT_EQ(error, QStringLiteral("Не найдены подходящие области физической памяти."));
    // The running dataset was not touched.
    EXPECT_EQ(map.revision(), revision);
    EXPECT_TRUE(map.active());
    EXPECT_EQ(map.cells()[3], 1);

    ASSERT_TRUE(map.allocate({descriptor(1, 268435456)}, {}, {}, error)) << error.toStdString();
    EXPECT_EQ(map.cells().size(), 67108864u);
    map.recordAccess(access(2, 1, 268435455, 1));
    // Offset 268435455 is the fourth byte of its cell (remainder 3), so the read bit 2 is shifted
    // by 6 to 0x80.
    EXPECT_EQ(map.cells().back(), 0x80);
}

TEST(CoverageMapCallback, FramesWithoutPresentationAreNotRecorded)
{
    bool hidden = false;
    // The map keeps the address of the flag and looks at it on each callback, so changes made
    // after construction count. The flag is declared first and so outlives the map.
    DebugCoverageMap map(&hidden);
    QString error;
    ASSERT_TRUE(map.allocate({descriptor(1, 16)}, {}, {}, error));
    const CoverageAccessEvent event = access(1, 1, 0, 4);
    hidden = true;
    coverageAccessCallback(&map, &event);
    EXPECT_EQ(map.sources()[0].code, 0u);
    hidden = false;
    // A null event is ignored; the next call then shows that recording still works.
    coverageAccessCallback(&map, nullptr);
    coverageAccessCallback(&map, &event);
    EXPECT_EQ(map.sources()[0].code, 4u);
}

} // namespace
