// Achievement memory: rcheevos' region record as we declare it, snapshots
// and their refusals, the toy game's hash and the hardcore checks.
#include "core/achievement_memory.h"
#include "core/rc_libretro_abi.h"
#include "toy_cartridge_test.h"

#include "support/emulation_thread.h"

#include <QCryptographicHash>

#include <array>
#include <cstddef>

namespace {

// A global, because the callback below receives an id and a record but no pointer through which a
// test could hand over its own buffer.
std::array<uint8_t, 0x10000> g_workRam {};

// Answers like a core that has system RAM and nothing else: id 2 is libretro's system RAM, and
// other ids get a null pointer with size 0.
void workRamOnly(uint32_t id, rc_libretro_core_memory_info_t* info)
{
    const bool systemRam = id == 2;
    info->data = systemRam ? g_workRam.data() : nullptr;
    info->size = systemRam ? g_workRam.size() : 0;
}

// rcheevos fills the record we declared: each region's pointer and size,
// their total and the count.
TEST(AchievementMemoryRegions, RecordLayoutMatchesTheLibrary)
{
    // The library writes into a record that this program declares itself, so the offsets have to
    // agree. With 32 regions, 32 pointers and 32 sizes of 8 bytes take 512 bytes and the total 8
    // more, which puts the count at 520. The second assertion holds for 64-bit builds.
    static_assert(offsetof(rc_libretro_memory_regions_t, size) == 32 * sizeof(void*));
    static_assert(offsetof(rc_libretro_memory_regions_t, count) == 64 * 8 + 8);
    rc_libretro_memory_regions_t regions {};
    // No memory map is passed, so the regions have to come from the callback.
    ASSERT_NE(rc_libretro_memory_init(&regions, nullptr, workRamOnly, 1), 0);
    ASSERT_GE(regions.count, 1u);
    // Has to stop the test, since the loop below uses the count as the bound for arrays of 32
    // entries.
    ASSERT_LE(regions.count, 32u);
    EXPECT_EQ(regions.data[0], g_workRam.data());
    EXPECT_EQ(regions.size[0], g_workRam.size());
    size_t total = 0;
    for (uint32_t i = 0; i < regions.count; ++i)
        total += regions.size[i];
    EXPECT_EQ(regions.total_size, total);
    // Written after the record was filled: the read sees the new value because a region keeps a
    // pointer to the memory and no copy of it.
    g_workRam[0x1234] = 0x5A;
    uint8_t byte = 0;
    EXPECT_EQ(rc_libretro_memory_read(&regions, 0x1234, &byte, 1), 1u);
    EXPECT_EQ(byte, 0x5A);
    rc_libretro_memory_destroy(&regions);
}

// The addresses run through both regions, 0 to 15 and 16 to 23. A null pointer leaves the sizes as
// they are, so a region without data still takes up its addresses. The arrays belong to the caller
// and must outlive the record.
rc_libretro_memory_regions_t twoRegions(uint8_t* first, uint8_t* second)
{
    rc_libretro_memory_regions_t regions {};
    regions.count = 2;
    regions.data[0] = first;
    regions.size[0] = 16;
    regions.data[1] = second;
    regions.size[1] = 8;
    regions.total_size = 24;
    return regions;
}

TEST(AchievementMemorySnapshotBlob, ReadsLikeTheLiveMemoryAndRefusesDamage)
{
    std::array<uint8_t, 16> first {};
    std::array<uint8_t, 8> second {};
    // The values give away their origin: 00 to 0F come from the first region and A0 to A7 from the
    // second.
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(i);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = uint8_t(0xA0 + i);
    QByteArray blob;
    ASSERT_TRUE(AchievementMemorySnapshot::write(twoRegions(first.data(), second.data()), blob));
    // A header of 16 bytes, two region entries of 8 bytes and the 24 data bytes, 56 in all.
    ASSERT_EQ(blob.size(), 16 + 16 + 24);

    uint8_t bytes[4] {};
    // Addresses 14 and 15 are the end of the first region, 16 and 17 the start of the second,
    // hence 0F, A0 and A1 in the last three places.
    EXPECT_EQ(readAchievementMemorySnapshot(blob, 14, bytes, 4), 4u) << "runs on into the next region";
    EXPECT_EQ(bytes[1], 15);
    EXPECT_EQ(bytes[2], 0xA0);
    EXPECT_EQ(bytes[3], 0xA1);
    // Addresses 22 and 23 are the last ones, so two of the four requested bytes are delivered and
    // the count says so.
    EXPECT_EQ(readAchievementMemorySnapshot(blob, 22, bytes, 4), 2u) << "ends with the memory";

    QByteArray skipping = blob;
    skipping[16 + 8 + 7] = 1; // second region's offset 17 instead of 16
    // One byte too many, a changed entry for the second region, and a blob one byte shorter than
    // its header. A damaged snapshot gives 0 bytes even for an address whose data is intact.
    const QByteArray refused[] = {blob + '\0', skipping, blob.first(15)};
    for (const QByteArray& damaged : refused)
        EXPECT_EQ(readAchievementMemorySnapshot(damaged, 0, bytes, 1), 0u);

    // A first region without data: 0xFFFFFFFF, reads there give nothing.
    ASSERT_TRUE(AchievementMemorySnapshot::write(twoRegions(nullptr, second.data()), blob));
    EXPECT_EQ(blob.mid(20, 4), QByteArray::fromHex("ffffffff"));
    // Since the first region stores nothing, the second one's data moves to the start of the
    // stored data.
    EXPECT_EQ(blob.mid(28, 4), QByteArray::fromHex("00000000"));
    EXPECT_EQ(readAchievementMemorySnapshot(blob, 3, bytes, 1), 0u);
    // Addresses do not move with the data: 17 is still the second region's index 1, which holds
    // A1.
    EXPECT_EQ(readAchievementMemorySnapshot(blob, 17, bytes, 1), 1u);
    EXPECT_EQ(bytes[0], 0xA1);

    EXPECT_FALSE(AchievementMemorySnapshot::write(twoRegions(nullptr, nullptr), blob)) << "no data at all";
    // The blob held the snapshot from the step before, so a failed write clears its output and
    // leaves no old data to be mistaken for new.
    EXPECT_TRUE(blob.isEmpty());
}

class AchievementHostTest : public ToyCartridgeTest {
protected:
    // A fixture member, so it outlives the CoreHost objects that the tests create as locals.
    StandInModule module;
};

TEST_F(AchievementHostTest, ToyGameHashIsTheMd5OfItsFile)
{
    const QString path = game(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Computed here from the file on disk, independently of the host, so the test does not repeat
    // the code it checks.
    const QByteArray md5 = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        // Asked before a game is open; the later empty text then shows that success clears an old
        // error.
        EXPECT_TRUE(host.achievements().gameHash(&error).isEmpty());
        EXPECT_EQ(error, QStringLiteral("Нет загруженной игры."));
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        EXPECT_EQ(host.achievements().consoleId(), 1u);
        EXPECT_EQ(host.achievements().gameHash(&error), QString::fromLatin1(md5));
        EXPECT_TRUE(error.isEmpty());

        // The stand-in's RAM byte pair at 0x000C reads the same either way.
        quint8 pair[2] {};
        host.runFrame(false, false);
        EXPECT_EQ(host.achievements().read(0x000C, pair, 2), 2u);
        QByteArray snapshot;
        ASSERT_TRUE(host.achievements().snapshot(snapshot));
        quint8 fromSnapshot[2] {};
        EXPECT_EQ(readAchievementMemorySnapshot(snapshot, 0x000C, fromSnapshot, 2), 2u);
        EXPECT_EQ(fromSnapshot[0], pair[0]);
        EXPECT_EQ(fromSnapshot[1], pair[1]);

        // A memory map the core announces later drops the regions built before.
        ASSERT_TRUE(host.achievements().isMapBuilt());
        retro_memory_descriptor descriptor {};
        retro_memory_map map {&descriptor, 1};
        {
            // The callback is static and gets no host as an argument, so the scope names the one
            // it acts for.
            CurrentCoreHostScope current(&host);
            ASSERT_TRUE(CoreHost::environmentCallback(VCORE_ENV_SET_MEMORY_MAPS, &map));
        }
        EXPECT_FALSE(host.achievements().isMapBuilt());
    });
}

TEST_F(AchievementHostTest, HardcoreNamesOnlyTheFirstReason)
{
    const QString path = game(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        EXPECT_EQ(host.achievements().checkHardcoreRequirements(), QStringLiteral("Сначала откройте игру."));
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        EXPECT_TRUE(host.achievements().checkHardcoreRequirements().isEmpty());
        ASSERT_TRUE(host.setRemoveSpriteLimit(true, &error)) << error.toStdString();
        EXPECT_EQ(host.achievements().checkHardcoreRequirements(),
                  QStringLiteral("Включите ограничение спрайтов для хардкорных достижений."));
        // The sprite limit is still removed at this point, so two reasons apply. The text about
        // cheats wins, which fixes the order of the checks: the open game first, then cheats, then
        // sprites.
        ASSERT_TRUE(host.setCheats({CheatEntry {QStringLiteral("FF0003:0005"), QString(), true}}, error))
            << error.toStdString();
        EXPECT_EQ(host.achievements().checkHardcoreRequirements(),
                  QStringLiteral("Отключите активные читы для хардкорных достижений."));
    });
}

} // namespace
