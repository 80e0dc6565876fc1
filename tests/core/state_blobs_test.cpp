// Core states with and without the timing trailer, their size limit, and
// the rewind state with its battery memories.
#include "state_test_console.h"

#include <QtEndian>

#include <limits>

namespace {

// The largest core state in bytes, 64 MiB, counting the trailer and both reserves: a state of
// exactly this size is still made, one byte more is not.
constexpr qint64 kLimit = 67108864;

quint32 u32At(const QByteArray& blob, qint64 offset)
{
    return qFromBigEndian<quint32>(blob.constData() + offset);
}

// Overwrites a length field in place. The non-const data() call detaches a shared QByteArray
// first, so patching a copy of a blob leaves the blob it was copied from intact.
void putU32(QByteArray& blob, qint64 offset, quint32 value)
{
    qToBigEndian(value, blob.data() + offset);
}

using StateBlobs = StateTest;

// The trailer is 24 bytes behind the core state, beginning with an eight-byte tag. With it a load
// brings the frame counter and the emulated time back; a plain state carries neither, so its load
// sets both to zero.
TEST_F(StateBlobs, TrailerCarriesTheTimingCountersAndMustBeIntact)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        run(*host, 12);
        const qint64 time = host->emulatedTime;
        const QByteArray plain = host->serializeState();
        const QByteArray trailed = host->serializeState(true);
        ASSERT_EQ(plain.size(), host->linkedStateSize());
        ASSERT_EQ(trailed.size(), plain.size() + 24);
        EXPECT_EQ(trailed.mid(plain.size(), 8), "VCTIMER1");

        run(*host, 3);
        const quint64 epoch = host->machineEpoch;
        ASSERT_TRUE(host->unserializeState(trailed));
        EXPECT_EQ(host->frameCounter, 12u);
        EXPECT_EQ(host->emulatedTime, time);
        ASSERT_TRUE(host->unserializeState(plain));
        EXPECT_EQ(host->frameCounter, 0u);
        EXPECT_EQ(host->emulatedTime, 0);

        // Both damaged variants keep the core state whole. One changes the first tag byte, the
        // other leaves 23 of the 24 trailer bytes, a length that is neither that of a plain state
        // nor that of a trailed one.
        QByteArray badMagic = trailed;
        badMagic[plain.size()] = 'X';
        EXPECT_FALSE(host->unserializeState(badMagic));
        EXPECT_FALSE(host->unserializeState(trailed.left(trailed.size() - 1)));
        EXPECT_EQ(host->machineEpoch, epoch + 4) << "every attempt raises the epoch";
    });
}

// The second and third arguments of serializeState reserve bytes that count into the returned
// array: when they use up all the room, its size is exactly the limit. A request beyond it returns
// an empty array.
TEST_F(StateBlobs, ReservesAndTrailerStayWithinTheStateLimit)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        const qint64 size = host->linkedStateSize();
        const qint64 room = kLimit - size - 24;
        constexpr qint64 kHuge = std::numeric_limits<qint64>::max();
        // Splitting into room / 2 and room - room / 2 gives the full room also when it is odd: 7
        // becomes 3 and 4. Two kHuge, or kLimit with kHuge - kLimit + 1, have sums that do not fit
        // qint64; the latter is 2^63, one past the maximum, so adding before comparing would
        // overflow. The -1 rows would fit by their sum, yet a negative reserve is refused.
        const struct {
            qint64 before;
            qint64 after;
            bool fits;
        } cases[] = {
            {room, 0, true},
            {0, room, true},
            {room / 2, room - room / 2, true},
            {room + 1, 0, false},
            {room / 2 + 1, room - room / 2, false},
            {kLimit, 0, false},
            {kHuge, 0, false},
            {0, kHuge, false},
            {kHuge, kHuge, false},
            {kLimit, kHuge - kLimit + 1, false},
            {-1, 0, false},
            {0, -1, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.before << " + " << c.after);
            const QByteArray state = host->serializeState(true, c.before, c.after);
            EXPECT_EQ(!state.isEmpty(), c.fits);
            if (c.fits) {
                EXPECT_EQ(state.size(), kLimit);
            }
        }
    });
}

// Version one has a 20-byte header: the tag, then the lengths of the state, the save RAM and the
// RTC at 8, 12 and 16. The state with its trailer follows at once, and the two memories add their
// bytes to the total.
TEST_F(StateBlobs, RewindStateWithoutBackupRamIsVersionOne)
{
    const QString path = game({"Saver.md", vcstandin::ToyHeader::kSaveRam | vcstandin::ToyHeader::kRtc});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        run(*host, 5);
        const MachineMark saved = markOf(*host);
        char* sram = coreMemory(*host, VCORE_MEMORY_SAVE_RAM);
        sram[7] = 0x5A;
        const QByteArray blob = host->rewindState();
        ASSERT_EQ(blob.left(8), "VCREW001");
        const qint64 stateLength = host->linkedStateSize() + 24;
        EXPECT_EQ(u32At(blob, 8), quint32(stateLength));
        EXPECT_EQ(u32At(blob, 12), quint32(host->saveRamSize));
        EXPECT_EQ(u32At(blob, 16), quint32(host->rtcSize));
        EXPECT_EQ(blob.size(), 20 + stateLength + qint64(host->saveRamSize + host->rtcSize));

        run(*host, 5);
        // Clearing the byte makes sure that the 0x5A found after the load was written from the
        // blob. The pointer is asked for again there, since a restore may move the memory.
        sram[7] = 0x00;
        ASSERT_TRUE(host->loadRewindState(blob));
        EXPECT_EQ(markOf(*host), saved);
        EXPECT_EQ(coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[7], 0x5A);

        // One length goes down by one and another up by one, so the total still equals the blob's
        // size. A check of the sum alone would take this blob and split it at the wrong places.
        QByteArray shortSram = blob;
        putU32(shortSram, 12, quint32(host->saveRamSize - 1));
        putU32(shortSram, 8, quint32(stateLength + 1));
        EXPECT_FALSE(host->loadRewindState(shortSram)) << "save RAM length one off";
    });
}

// The memories are written where the restored state leaves them.
TEST_F(StateBlobs, RewindRestoreWritesTheMemoriesTheCoreHasAfterTheRestore)
{
    const QString path = game({"Saver.md", vcstandin::ToyHeader::kSaveRam});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[3] = 0x33;
        const QByteArray blob = host->rewindState();
        // Only the blob holds 0x33 from here on. Written through the address taken on the next
        // line, the byte would not show at the new place, where the check below looks for it.
        coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[3] = 0x00;
        const char* before = coreMemory(*host, VCORE_MEMORY_SAVE_RAM);
        ASSERT_EQ(module.control("move_memory=sram"), 1);
        ASSERT_TRUE(host->loadRewindState(blob));
        const char* after = coreMemory(*host, VCORE_MEMORY_SAVE_RAM);
        EXPECT_NE(after, before);
        EXPECT_EQ(after[3], 0x33);
    });
}

// A restore whose machine hides a memory the blob carries is undone: the
// machine, its counters and its save RAM are those of before the load.
TEST_F(StateBlobs, ARewindStateRefusedAfterTheRestoreLeavesTheMachineAsItWas)
{
    const QString path = game({"Saver.md", vcstandin::ToyHeader::kSaveRam});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        run(*host, 5);
        coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[3] = 0x33;
        const QByteArray blob = host->rewindState();
        run(*host, 5);
        coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[3] = 0x44;
        const MachineMark before = markOf(*host);

        ASSERT_EQ(module.control("move_memory=sram-lost"), 1);
        EXPECT_FALSE(host->loadRewindState(blob));
        // The reset lets the core show its save RAM again, which the reads below need. Loading the
        // same blob afterwards succeeds, so the refusal came from the hidden memory and not from
        // the blob.
        ASSERT_EQ(module.control("reset"), 1);
        EXPECT_EQ(markOf(*host), before);
        EXPECT_EQ(coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[3], 0x44);
        ASSERT_TRUE(host->loadRewindState(blob));
        EXPECT_EQ(coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[3], 0x33);
    });
}

// Memory sizes the core reported beyond every limit, also those that would
// read as negative numbers, make no state and take none: nothing is copied
// with them.
TEST_F(StateBlobs, MemorySizesBeyondTheLimitsMakeAndTakeNoState)
{
    struct Case {
        const char* name;
        quint64 CoreHost::* size;
        quint64 value;
    };
    // The second value is 2^64 - 16: read as signed it is -16, and added to a 20-byte header it
    // wraps to 4, so a check made after a cast or a sum could let it pass.
    const Case cases[] = {
        {"save RAM just above 128 MiB", &CoreHost::saveRamSize, 2 * quint64(kLimit) + 1},
        {"save RAM near 2^64", &CoreHost::saveRamSize, ~quint64(0) - 15},
        {"RTC near 2^64", &CoreHost::rtcSize, ~quint64(0) - 15},
        {"RTC above 2^63", &CoreHost::rtcSize, (quint64(1) << 63) + 8},
    };
    const QString path = game({"Saver.md", vcstandin::ToyHeader::kSaveRam | vcstandin::ToyHeader::kRtc});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        const QByteArray blob = host->rewindState();
        const QByteArray start = host->movie().startState(true);
        ASSERT_FALSE(blob.isEmpty());
        ASSERT_FALSE(start.isEmpty());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The true size comes back at the end of each round, so every case falsifies one field
            // alone. The load after the loop takes the same blob, which shows that the sizes
            // caused the refusals.
            const quint64 reported = (*host).*c.size;
            (*host).*c.size = c.value;
            EXPECT_TRUE(host->rewindState().isEmpty());
            EXPECT_TRUE(host->movie().startState(true).isEmpty());
            EXPECT_FALSE(host->loadRewindState(blob));
            QString error;
            EXPECT_FALSE(host->movie().loadStartState(start, &error, false));
            (*host).*c.size = reported;
        }
        EXPECT_TRUE(host->loadRewindState(blob));
    });
}

// A core that writes less than the size it reports: the rest of every state
// is zero, so the same machine always gives the same bytes. The core here
// writes only its first bytes, so that the untouched part also covers what
// the allocator may have filled.
TEST_F(StateBlobs, TwoSavesOfOneMachineAreTheSameBytes)
{
    constexpr qint64 kWritten = 64;
    const QString path = game({"Saver.md", vcstandin::ToyHeader::kSaveRam});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        run(*host, 3);
        const qint64 size = host->linkedStateSize();
        // The core is told to leave all but its first 64 bytes unwritten. No frame runs from here
        // to the last save, because running would move the counters in the trailer and the states
        // would rightly differ.
        ASSERT_EQ(module.control("serialize_leaves_tail=" + std::to_string(size - kWritten)), 1);
        const QByteArray zeros(size - kWritten, '\0');

        const QByteArray state = host->serializeState(true);
        ASSERT_EQ(state.size(), size + 24);
        EXPECT_EQ(state.sliced(kWritten, size - kWritten), zeros);
        EXPECT_EQ(host->serializeState(true), state);

        const QByteArray blob = host->rewindState();
        ASSERT_FALSE(blob.isEmpty());
        EXPECT_EQ(blob.sliced(20 + kWritten, size - kWritten), zeros);
        EXPECT_EQ(host->rewindState(), blob);

        QString error;
        const QString first = QDir(data.path()).filePath("first.vcs");
        const QString second = QDir(data.path()).filePath("second.vcs");
        ASSERT_TRUE(host->stateFiles().saveFile(first, &error)) << error.toStdString();
        ASSERT_TRUE(host->stateFiles().saveFile(second, &error)) << error.toStdString();
        EXPECT_EQ(fileBytes(first), fileBytes(second));
        // 108 is the length of the state file's header. With no progress and no script the payload
        // is the trailed state itself, byte for byte.
        EXPECT_EQ(fileBytes(first).sliced(108, size + 24), state);
        ASSERT_EQ(module.control("reset"), 1);
    });
}

TEST_F(StateBlobs, RewindStateOfASegaCdConsoleCarriesBothBackupRamImages)
{
    const QString path = game({"Disc.md", 0, kSegaCdHardware});
    runOnEmulationThread([&] {
        auto host = console("vcstandin-bram");
        open(*host, path);
        run(*host, 4);
        const MachineMark saved = markOf(*host);
        BramImage internal = bramOf(*host, 0);
        BramImage cart = bramOf(*host, 1);
        ASSERT_TRUE(internal.data && cart.data);
        internal.data[0] = 0x11;
        cart.data[0] = 0x22;
        const QByteArray blob = host->rewindState();
        ASSERT_EQ(blob.left(8), "VCREW002");
        EXPECT_EQ(u32At(blob, 20), quint32(internal.size));
        EXPECT_EQ(u32At(blob, 24), quint32(cart.size));
        const qint64 stateLength = u32At(blob, 8);
        // The version-two header is 28 bytes long, with the two image lengths added at 20 and 24.
        // The game has no save RAM and no RTC, so the state and both images make up the rest.
        EXPECT_EQ(blob.size(), 28 + stateLength + qint64(internal.size + cart.size));

        run(*host, 4);
        internal.data[0] = 0;
        cart.data[0] = 0;
        QByteArray wrongSizes = blob;
        putU32(wrongSizes, 20, quint32(internal.size - 1));
        putU32(wrongSizes, 24, quint32(cart.size + 1));
        const MachineMark moved = markOf(*host);
        EXPECT_FALSE(host->loadRewindState(wrongSizes));
        EXPECT_EQ(markOf(*host), moved) << "refused before anything was restored";
        EXPECT_EQ(internal.data[0], 0);

        ASSERT_TRUE(host->loadRewindState(blob));
        EXPECT_EQ(markOf(*host), saved);
        EXPECT_EQ(bramOf(*host, 0).data[0], 0x11);
        EXPECT_EQ(bramOf(*host, 1).data[0], 0x22);

        // A version-one blob of the same console leaves the backup RAM alone.
        QByteArray versionOne = QByteArray("VCREW001") + blob.mid(8, 12) + blob.mid(28, stateLength);
        // versionOne keeps the three lengths in bytes 8 to 19, skips the two image lengths and
        // ends after the state. 0x44 is not the 0x11 of the version-two blob, so finding it again
        // means that the load wrote no image.
        bramOf(*host, 0).data[0] = 0x44;
        ASSERT_TRUE(host->loadRewindState(versionOne));
        EXPECT_EQ(bramOf(*host, 0).data[0], 0x44);
    });
}

// Bytes 20..27 of a rewind state: the two backup RAM lengths.
std::pair<quint32, quint32> bramLengths(const QByteArray& blob)
{
    // In a version-one blob the state already starts at byte 20, so the two words there are no
    // lengths. The zeros keep such a blob from matching the sizes of real images.
    if (blob.left(8) != "VCREW002")
        return {0, 0};
    return {u32At(blob, 20), u32At(blob, 24)};
}

TEST_F(StateBlobs, PapriumCdModeCapturesTheBackupRam)
{
    const QString path = game({"PapCd.md", vcstandin::ToyHeader::kPapriumCd});
    StandInModule papriumCd("vcstandin-paprium-cd");
    runOnEmulationThread([&] {
        auto host = console("vcstandin-paprium-cd");
        open(*host, path);
        const BramImage internal = bramOf(*host, 0);
        const BramImage cart = bramOf(*host, 1);
        ASSERT_TRUE(internal.data && cart.data);
        EXPECT_EQ(bramLengths(host->rewindState()), std::make_pair(quint32(internal.size), quint32(cart.size)));

        ASSERT_EQ(papriumCd.control("paprium_cd=0"), 1);
        EXPECT_EQ(host->rewindState().left(8), "VCREW001") << "no CD hardware, no backup RAM";
    });
}

// The raw reader is taken in place of the managed one, and a Sega CD state
// without an internal image is no state at all.
TEST_F(StateBlobs, RawBackupRamReaderNeedsTheInternalImage)
{
    const QString disc = game({"Disc.md", 0, kSegaCdHardware});
    const QString cartridge = game({"Racer.md"});
    StandInModule raw("vcstandin-bram-raw");
    runOnEmulationThread([&] {
        auto host = console("vcstandin-bram-raw");
        open(*host, disc);
        const auto images = std::make_pair(quint32(bramOf(*host, 0).size), quint32(bramOf(*host, 1).size));
        raw.clearLog();
        const QByteArray blob = host->rewindState();
        EXPECT_EQ(bramLengths(blob), images);
        int rawReads = 0;
        for (const std::string& line : raw.logLines()) {
            // The spaces make both searches match whole names; without them the managed reader's
            // name would also be found inside the raw reader's. Each matching line adds 1, so the
            // expected total of two is one read for each image.
            rawReads += line.find(" retro_vimocorvisio_get_bram_raw ") != std::string::npos;
            EXPECT_EQ(line.find(" vimocorvisio_get_bram "), std::string::npos) << line;
        }
        EXPECT_EQ(rawReads, 2);

        for (const char* fault : {"absent", "empty", "null"}) {
            ASSERT_EQ(raw.control(std::string("bram_raw=") + fault), 1);
            EXPECT_TRUE(host->rewindState().isEmpty()) << fault;
        }
        ASSERT_EQ(raw.control("bram_raw=empty"), 1);
        EXPECT_FALSE(host->loadRewindState(blob)) << "the restore reads the same image";
        ASSERT_GE(raw.control("reset"), 0);
        EXPECT_TRUE(host->loadRewindState(blob));
    });
    // The reader still fails here, but a plain cartridge has no backup RAM to capture, so the blob
    // is made without it as version one.
    runOnEmulationThread([&] {
        auto host = console("vcstandin-bram-raw");
        open(*host, cartridge);
        ASSERT_EQ(raw.control("bram_raw=empty"), 1);
        EXPECT_EQ(host->rewindState().left(8), "VCREW001") << "no capture without CD hardware";
    });
}

} // namespace
