// Recording start states: written with or without digest, checked against
// the game, the core and the memories, restored with a fall back to the
// previous state, and the network start state derived from them.
#include "state_test_console.h"

#include <QtEndian>

namespace {

// Expected when the blob cannot be identified: its size is out of range, its magic is unknown or
// its content digest differs. The tests compare messages verbatim, so a change of wording must be
// repeated here.
const QString kOtherGame = QStringLiteral("Состояние записи относится к другой игре или имеет неизвестный формат.");
// Expected once the blob is identified but its digest, mask, lengths or digest mode do not fit.
const QString kDamaged = QStringLiteral("Состояние записи повреждено или несовместимо.");
const QString kNetworkMismatch = QStringLiteral("Сетевое состояние ядра несовместимо.");

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Header numbers are big-endian and read without a bounds check, so the blob must hold at least
// offset + 4 bytes.
quint32 u32At(const QByteArray& blob, qint64 offset)
{
    return qFromBigEndian<quint32>(blob.constData() + offset);
}

// The blob without one of its backup RAM images, with its digest renewed.
QByteArray withoutBram(const QByteArray& blob, unsigned index)
{
    const qint64 state = u32At(blob, 72);
    const qint64 memories = qint64(u32At(blob, 76)) + u32At(blob, 80);
    const qint64 first = u32At(blob, 84);
    // The body starts at 128 and holds the core state, save RAM, clock memory, then images 0 and
    // 1. Image 1 therefore lies behind the length of image 0, while image 0 follows the memories
    // directly.
    const qint64 at = 128 + state + memories + (index == 1 ? first : 0);
    const qint64 length = u32At(blob, 84 + 4 * index);
    QByteArray out = blob.left(at) + blob.mid(at + length);
    qToBigEndian(quint32(0), out.data() + 84 + 4 * index);
    // Clears the presence bit of the removed image: a mask of 3 becomes 1 without image 1, or 2
    // without image 0.
    qToBigEndian(u32At(blob, 92) & ~(1u << index), out.data() + 92);
    // Without a fresh digest the load would stop at the digest check and never reach the backup
    // RAM checks. It covers only the body from byte 128, so the header edits above do not affect
    // it.
    out.replace(96, 32, sha256(QByteArrayView(out).sliced(128)));
    return out;
}

using StartStates = StateTest;

TEST_F(StartStates, DigestedAndUndigestedBlobsLoadOnlyTheirOwnWay)
{
    const QString path = game({"Saver.md", vcstandin::ToyHeader::kSaveRam | vcstandin::ToyHeader::kRtc});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        run(*host, 9);
        const MachineMark saved = markOf(*host);
        // Written after the mark was taken, which is why the restored byte gets its own check
        // further down.
        coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[1] = 0x71;
        const QByteArray digested = host->movie().startState(true);
        const QByteArray undigested = host->movie().startState(false);
        ASSERT_EQ(digested.left(8), "VCMOV002");
        EXPECT_EQ(digested.mid(8, 32), host->contentDigest);
        EXPECT_EQ(digested.mid(40, 32), host->recordingContractDigest);
        EXPECT_EQ(digested.mid(96, 32), sha256(QByteArrayView(digested).sliced(128)));
        // An undigested blob keeps the digest field, filled with 32 zero bytes, so the offsets
        // stay the same in both forms.
        EXPECT_EQ(undigested.mid(96, 32), QByteArray(32, '\0'));
        // The state length counts the linked core state plus a 24-byte timing trailer.
        EXPECT_EQ(u32At(digested, 72), quint32(host->linkedStateSize() + 24));
        EXPECT_EQ(u32At(digested, 76), quint32(host->saveRamSize));
        EXPECT_EQ(u32At(digested, 80), quint32(host->rtcSize));

        QString error;
        // The third argument tells the loader which form to expect: true for an undigested blob,
        // false for a digested one. Either mismatch is refused as damage, even though the blob
        // itself is intact.
        EXPECT_FALSE(host->movie().loadStartState(digested, &error, true));
        EXPECT_EQ(error, kDamaged);
        EXPECT_FALSE(host->movie().loadStartState(undigested, &error, false));
        EXPECT_EQ(error, kDamaged);

        // Moves the machine on and clears the byte, so that the checks below can pass only if the
        // load really restores both.
        run(*host, 4);
        coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[1] = 0;
        bool hadTrailer = false;
        ASSERT_TRUE(host->movie().loadStartState(digested, &error, false, &hadTrailer)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(hadTrailer);
        EXPECT_EQ(markOf(*host), saved);
        EXPECT_EQ(coreMemory(*host, VCORE_MEMORY_SAVE_RAM)[1], 0x71);
        run(*host, 4);
        ASSERT_TRUE(host->movie().loadStartState(undigested, &error, true, &hadTrailer)) << error.toStdString();
        EXPECT_EQ(markOf(*host), saved);

        // Digested but built without the trailer. Such a blob still loads, reports no trailer and
        // leaves the frame counter at 0.
        const QByteArray bare = host->movie().buildStartState(true, false);
        ASSERT_TRUE(host->movie().loadStartState(bare, &error, false, &hadTrailer)) << error.toStdString();
        EXPECT_FALSE(hadTrailer);
        EXPECT_EQ(host->frameCounter, 0u);
    });
}

TEST_F(StartStates, MalformedBlobsAreRefusedBeforeTheMachineChanges)
{
    const QString path = game({"Saver.md", vcstandin::ToyHeader::kSaveRam});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        const QByteArray good = host->movie().startState(true);
        QByteArray otherGame = good;
        // Byte 8 is the first of the content digest, so one flipped bit makes the blob belong to
        // another game.
        otherGame[8] = char(otherGame[8] ^ 1);
        QByteArray badMask = good;
        // Only bits 0 and 1 stand for backup RAM images; 4 sets bit 2. The digest does not cover
        // the header, so the mask itself has to be checked.
        qToBigEndian(quint32(4), badMask.data() + 92);
        QByteArray sramLength = good;
        qToBigEndian(quint32(host->saveRamSize + 1), sramLength.data() + 76);
        QByteArray flipped = good;
        // Byte 200 lies 72 bytes into the body, so the stored digest no longer matches.
        flipped[200] = char(flipped[200] ^ 1);
        QByteArray unknownMagic = good;
        unknownMagic[7] = '3';
        const struct {
            const char* name;
            QByteArray blob;
            QString message;
        } cases[] = {
            {"127 bytes", good.left(127), kOtherGame},
            {"above 128 MiB", QByteArray(134217729, '\0'), kOtherGame},
            {"another game", otherGame, kOtherGame},
            {"unknown magic", unknownMagic, kOtherGame},
            {"mask above 3", badMask, kDamaged},
            {"save RAM length", sramLength, kDamaged},
            {"body changed", flipped, kDamaged},
            {"one byte longer", good + "x", kDamaged},
        };
        // Takes the machine away from the state held in the blobs; otherwise a load that wrongly
        // went through could leave the same mark.
        run(*host, 3);
        const MachineMark before = markOf(*host);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QString error;
            EXPECT_FALSE(host->movie().loadStartState(c.blob, &error, false));
            EXPECT_EQ(error, c.message);
            EXPECT_EQ(markOf(*host), before);
        }
    });
}

TEST_F(StartStates, RefusedOrMovedRestoresFallBackToThePreviousState)
{
    const QString path = game({"Saver.md", vcstandin::ToyHeader::kSaveRam});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        const QByteArray blob = host->movie().startState(true);
        run(*host, 6);
        const MachineMark before = markOf(*host);
        const struct {
            const char* controls;
            QString message;
            // False where putting the previous state back is refused as well; the machine's
            // contents are then left unchecked.
            bool previousBack;
        } cases[] = {
            {"unserialize_refuse=1@1", QStringLiteral("Ядро отклонило состояние записи."), true},
            {"unserialize_refuse=1@2",
             QStringLiteral("Ядро отклонило состояние записи; восстановить прежнее состояние не удалось."), false},
            {"move_memory=sram", QStringLiteral("Память записи изменилась при загрузке состояния."), true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.controls);
            // Clears the fault of the previous case so that each one runs with its own fault only.
            module.control("reset");
            ASSERT_GE(module.control(c.controls), 1);
            QString error;
            EXPECT_FALSE(host->movie().loadStartState(blob, &error, false));
            EXPECT_EQ(error, c.message);
            if (c.previousBack) {
                EXPECT_EQ(markOf(*host), before);
            }
        }
    });
}

TEST_F(StartStates, VersionOneLoadsAsAMovieStateButNotAsANetworkState)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        QByteArray versionOne = host->movie().startState(true);
        // Byte 7 is the version digit of the magic. It lies outside the digested body, so the
        // digest remains valid after the change.
        versionOne[7] = '1';
        QString error;
        EXPECT_TRUE(host->movie().loadStartState(versionOne, &error, false)) << error.toStdString();
        EXPECT_FALSE(host->movie().loadNetworkState(versionOne, &error));
        EXPECT_EQ(error, kNetworkMismatch);
    });
}

TEST_F(StartStates, NetworkStateCarriesTheNetworkDigestAndIgnoresTheGameIdentity)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        run(*host, 7);
        const MachineMark saved = markOf(*host);
        QByteArray blob = host->movie().networkStartState(true);
        ASSERT_EQ(blob.left(8), "VCMOV002");
        EXPECT_EQ(blob.mid(40, 32), host->networkStateCompatibility());
        // Network states are 24 bytes shorter than movie states here, which is why the frame
        // counter is 0 after the load instead of 7.
        EXPECT_EQ(u32At(blob, 72), quint32(host->linkedStateSize())) << "no timing trailer";

        // Overwrites the content digest. A movie load would refuse this as another game, but the
        // network load does not compare it.
        blob.replace(8, 32, QByteArray(32, 'g'));
        run(*host, 3);
        QString error;
        ASSERT_TRUE(host->movie().loadNetworkState(blob, &error)) << error.toStdString();
        EXPECT_EQ(markOf(*host).ramDigest, saved.ramDigest);
        EXPECT_EQ(host->frameCounter, 0u);

        QByteArray otherCore = blob;
        // Byte 40 starts the compatibility digest, which the network load does compare. A blob
        // that is too short gets the same message.
        otherCore[40] = char(otherCore[40] ^ 1);
        EXPECT_FALSE(host->movie().loadNetworkState(otherCore, &error));
        EXPECT_EQ(error, kNetworkMismatch);
        EXPECT_FALSE(host->movie().loadNetworkState(blob.left(127), &error));
        EXPECT_EQ(error, kNetworkMismatch);

        // With this control set no network state can be built, and the blob that loaded above is
        // refused too.
        ASSERT_EQ(module.control("network_state_abi=null"), 1);
        EXPECT_TRUE(host->movie().networkStartState(true).isEmpty());
        EXPECT_FALSE(host->movie().loadNetworkState(blob, &error));
        EXPECT_EQ(error, kNetworkMismatch);
    });
}

TEST_F(StartStates, BackupRamImagesMustMatchTheCore)
{
    const QString path = game({"Disc.md", 0, kSegaCdHardware});
    runOnEmulationThread([&] {
        auto host = console("vcstandin-bram");
        open(*host, path);
        bramOf(*host, 1).data[5] = 0x55;
        const QByteArray blob = host->movie().startState(true);
        ASSERT_EQ(u32At(blob, 92), 3u);
        EXPECT_EQ(u32At(blob, 84), quint32(bramOf(*host, 0).size));
        EXPECT_EQ(u32At(blob, 88), quint32(bramOf(*host, 1).size));

        QString error;
        // The digest was renewed, so the refusal comes from the image checks. Each missing image
        // has its own message.
        EXPECT_FALSE(host->movie().loadStartState(withoutBram(blob, 0), &error, false));
        EXPECT_EQ(error, QStringLiteral("В состоянии записи отсутствует BRAM Sega CD."));
        EXPECT_FALSE(host->movie().loadStartState(withoutBram(blob, 1), &error, false));
        EXPECT_EQ(error, QStringLiteral("BRAM записи несовместима с текущим ядром."));

        // Cleared so that 0x55 can only come back from the blob.
        bramOf(*host, 1).data[5] = 0;
        ASSERT_TRUE(host->movie().loadStartState(blob, &error, false)) << error.toStdString();
        EXPECT_EQ(bramOf(*host, 1).data[5], 0x55);
    });
}

// Every image the raw reader reports goes into the blob with 1 byte to
// 1 MiB behind a non-null pointer; a Sega CD console needs image 0.
TEST_F(StartStates, RawBackupRamImagesMustBeUsable)
{
    const QString disc = game({"Disc.md", 0, kSegaCdHardware});
    const QString cartridge = game({"Racer.md"});
    StandInModule raw("vcstandin-bram-raw");
    const struct {
        const char* fault;
        const QString* game;
        // Expected length of image 0 in the blob; 0 means the blob is written without that image.
        qint64 image0; // -1: no blob
    } cases[] = {
        {"", &disc, 8192},
        {"max", &disc, 1048576},
        {"over", &disc, -1},
        {"empty", &disc, -1},
        {"null", &disc, -1},
        {"absent", &disc, -1},
        {"absent", &cartridge, 0},
        {"empty", &cartridge, -1},
    };
    for (const auto& c : cases) {
        // A named fault becomes a control such as bram_raw=max, while an empty name resets the
        // module. It is set before the console opens the game.
        ASSERT_GE(raw.control(*c.fault ? std::string("bram_raw=") + c.fault : std::string("reset")), 0);
        runOnEmulationThread([&] {
            SCOPED_TRACE(std::string(c.fault) + (c.game == &disc ? " on sega cd" : " on a cartridge"));
            auto host = console("vcstandin-bram-raw");
            open(*host, *c.game);
            const QByteArray blob = host->movie().startState(false);
            if (c.image0 < 0) {
                EXPECT_TRUE(blob.isEmpty());
                // Leaves only the lambda; the loop goes on with the next case.
                return;
            }
            ASSERT_FALSE(blob.isEmpty());
            EXPECT_EQ(u32At(blob, 84), quint32(c.image0));
            EXPECT_EQ(u32At(blob, 88), 65536u);
            // Image 1 is present in every blob written here. The mask is 3 with image 0 and 2
            // without it, as for the cartridge whose image 0 is absent.
            EXPECT_EQ(u32At(blob, 92), c.image0 ? 3u : 2u);
        });
    }
}

} // namespace
