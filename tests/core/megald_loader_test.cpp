// Opening MegaLD images on the stand-in core: the region's PAC-S BIOS, the
// image identity, the refusals, and turning the disc to another side.
#include "core/core_host.h"
#include "core/recording_identity.h"
#include "core/recording_option_set.h"
#include "support/bios_images.h"
#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "support/standin_module.h"
#include "testcore/fixture/mmi_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vcstandin::MmiImageRecipe;

// Region 1 without an installed image must give this text through loadRom() as well, word for
// word.
const QString kNoJapanBios = QStringLiteral("Не найден проверенный BIOS MegaLD PAC-S1 Japan v1.02. Импортируйте BIOS "
                                            "через Настройки → Настройки эмулятора… → BIOS → MegaLD.");

// A new QFileInfo for each call avoids its cached size, which matters in image(), where the same
// path is written twice. A missing file gives 0.
qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// The identity as the image's bytes give it.
QByteArray expectedIdentity(const MmiImageRecipe& recipe, const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The parts are joined without separators: the tag, the recipe's name, region and catalogue
    // id, the file size in decimal, then the first 64 KiB. A different order would give a
    // different hash.
    QByteArray blob = "VCMOV-MEGALD1" + QByteArray::fromStdString(recipe.name + recipe.region + recipe.catalogId)
        + QByteArray::number(bytes.size()) + bytes.left(65536);
    // The tail joins in as soon as the file exceeds 65536 bytes, even where it overlaps the head.
    // At 65537 bytes the head covers bytes 0 to 65535 and the tail 1 to 65536; at 300000 the tail
    // starts at 234464 and the bytes between are not hashed.
    if (bytes.size() > 65536)
        blob += bytes.right(65536);
    return QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
}

class MegaLdLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        // The core's switches are set through the module rather than the fixture, so a reset comes
        // before each test to drop whatever an earlier one switched on. A negative result means
        // the command failed.
        ASSERT_GE(module.control("reset"), 0);
    }

    // With exactSize given, the image is written twice. The first pass has one byte of padding,
    // which shows the size of everything else; the second fills up the rest. If the first file had
    // 5001 bytes, a target of 65536 would need 65536 - 5000 = 60536 bytes of padding. exactSize
    // must exceed the unpadded size, because the difference is cast to an unsigned type.
    QString image(const QString& name, MmiImageRecipe recipe = {}, qint64 exactSize = 0) const
    {
        const QString path = games.filePath(name);
        std::string error;
        if (exactSize > 0) {
            recipe.paddingHole = 1;
            EXPECT_TRUE(vcstandin::writeMmiImage(path.toStdString(), recipe, error)) << error;
            recipe.paddingHole = uint64_t(exactSize - (fileSize(path) - 1));
        }
        EXPECT_TRUE(vcstandin::writeMmiImage(path.toStdString(), recipe, error)) << error;
        if (exactSize > 0) {
            // This confirms that one more byte of padding makes the file one byte longer, which
            // the calculation above relies on.
            EXPECT_EQ(fileSize(path), exactSize);
        }
        return path;
    }

    QString bios(const QString& name) const { return QDir(dataDir.path()).filePath(QStringLiteral("bios/") + name); }

    // The variants share one data folder, so a BIOS placed through bios() is there for whichever
    // core a test picks.
    CoreHost console(const char* variant = "vcstandin") const
    {
        return CoreHost(QString::fromStdString(StandInModule::pathOf(variant)), dataDir.path());
    }

    StandInModule module;
    QTemporaryDir games;
    QTemporaryDir dataDir;
};

// Images of 65536 and 65537 bytes stand on both sides of the point where the tail joins the hash,
// and the 300000-byte one has a middle part that is left out. The test then changes that middle
// and, after it, the BIOS, to see which of the two digests moves.
TEST_F(MegaLdLoader, TheIdentityTakesTheOuter64KiBAndTheBiosOnlyTheDigest)
{
    ASSERT_TRUE(writeBiosFile(bios(QStringLiteral("pac-s1.bin")), seamedMegaLdBios(1)));
    const MmiImageRecipe recipe;
    const QString exact = image(QStringLiteral("exact.mmi"), recipe, 65536);
    const QString longer = image(QStringLiteral("longer.mmi"), recipe, 65537);
    const QString large = image(QStringLiteral("large.mmi"), recipe, 300000);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        // One host loads both images in turn, so the identity has to be replaced on each load.
        for (const QString& path : {exact, longer}) {
            ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
            EXPECT_EQ(host.megaLdIdentity, expectedIdentity(recipe, path));
        }
        EXPECT_EQ(module.query("megald_region"), "J");
        EXPECT_EQ(host.gameName, QStringLiteral("longer"));
        EXPECT_TRUE(host.contentDigestHex.isEmpty());
        // The identity lists the image under its standard name although the file on disk is called
        // pac-s1.bin, so the user's file name does not enter into it.
        EXPECT_EQ(host.biosIdentity().value("bios_LD_J.bin").toString(),
                  QString::fromLatin1(BiosManager::sha256Hex(seamedMegaLdBios(1))));

        ASSERT_TRUE(host.loadRom(large, &error)) << error.toStdString();
        const QByteArray identity = host.megaLdIdentity;
        const QByteArray digest = host.contentDigest;
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Offset 150000 lies between the head, which ends at 65536, and the tail, which starts at
        // 234464. Changing a byte there must leave both digests alone after a new load.
        ASSERT_TRUE(file.seek(150000));
        ASSERT_EQ(file.write("x", 1), 1); // inside the sparse padding entry
        file.close();
        ASSERT_TRUE(host.loadRom(large, &error)) << error.toStdString();
        EXPECT_EQ(host.megaLdIdentity, identity);
        EXPECT_EQ(host.contentDigest, digest);

        // Both file names get the second Japanese image, so no copy of the first one is left for
        // the resolver to find.
        ASSERT_TRUE(writeBiosFile(bios(QStringLiteral("pac-s1.bin")), seamedMegaLdBios(1, 2)));
        ASSERT_TRUE(writeBiosFile(bios(QStringLiteral("bios_LD_J.bin")), seamedMegaLdBios(1, 2)));
        // The digests are worked out again without loading the disc anew. The image identity
        // depends on the disc file and stays; contentDigest also takes in the BIOS and has to
        // change.
        host.updateMegaLdIdentity();
        EXPECT_EQ(host.megaLdIdentity, identity);
        EXPECT_NE(host.contentDigest, digest);
    });
}

// The reasons for refusal are gone through in stages on one host: the image, the missing BIOS, the
// core's features and the core's own load. Clearing each reason lets the next one show, and at the
// end the same host loads the image.
TEST_F(MegaLdLoader, RefusalsAndTheirTexts)
{
    MmiImageRecipe japan;
    japan.region = "JP";
    MmiImageRecipe ldrom;
    ldrom.system = "LDROM2";
    MmiImageRecipe broken;
    broken.form.strayByte = true;
    // This image is valid. It is refused in the loop for want of a BIOS, and later serves for the
    // core's refusals and the final successful load.
    const QString plain = image(QStringLiteral("plain.mmi"));
    const struct {
        QString path;
        QString message;
    } refusals[] = {
        {image(QStringLiteral("jp.mmi"), japan), QStringLiteral("Неподдерживаемый регион MegaLD.")},
        {image(QStringLiteral("ldrom.mmi"), ldrom), QStringLiteral("Диски NEC PAC (LD-ROM²) не поддерживаются.")},
        {image(QStringLiteral("broken.mmi"), broken),
         QStringLiteral("Не удалось открыть MegaLD: Invalid or unsupported stored ZIP64 MMI archive")},
        {plain, kNoJapanBios},
    };
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        for (const auto& refusal : refusals) {
            EXPECT_FALSE(host.loadRom(refusal.path, &error));
            EXPECT_EQ(error, refusal.message);
        }
        EXPECT_FALSE(host.coreLoaded) << "refused before the module is bound";

        // Once the BIOS is installed, the refusals that follow can come from the core alone.
        ASSERT_TRUE(writeBiosFile(bios(QStringLiteral("bios_LD_J.bin")), seamedMegaLdBios(1)));
        ASSERT_GT(module.control("features_clear=64"), 0);
        EXPECT_FALSE(host.loadRom(plain, &error));
        EXPECT_EQ(error, QStringLiteral("Загруженное ядро не поддерживает MegaLD."));
        // The reset comes first in the command, because the feature cleared before would otherwise
        // still produce the previous message.
        ASSERT_GT(module.control("reset;refuse_load=1"), 0);
        EXPECT_FALSE(host.loadRom(plain, &error));
        EXPECT_EQ(error, QStringLiteral("Ядро не смогло загрузить MegaLD. Проверьте образ MMI и BIOS PAC-S."));
        EXPECT_FALSE(host.gameLoaded);
        EXPECT_FALSE(host.megaLdLoaded);
        ASSERT_GE(module.control("reset"), 0);
        // The earlier failures must leave nothing behind that blocks this load. The default recipe
        // is a Japanese disc, hence region 1.
        EXPECT_TRUE(host.loadRom(plain, &error)) << error.toStdString();
        EXPECT_TRUE(host.megaLdLoaded);
        EXPECT_EQ(host.megaLdRegion, 1);
    });
}

// This is a substring search over the whole log, so a call is found whatever arguments are logged
// with it. Callers clear the log first, or older calls would count.
bool logHas(const StandInModule& module, const std::string& text)
{
    for (const std::string& line : module.logLines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The sides are counted from 0 in the calls and from 1 in the messages. The test goes from a turn
// that changes nothing to a real one, then through an index out of range, failures in the core and
// side counts the host does not accept.
TEST_F(MegaLdLoader, TheUserTurnsTheDiscToAnotherSide)
{
    ASSERT_TRUE(writeBiosFile(bios(QStringLiteral("bios_LD_J.bin")), seamedMegaLdBios(1)));
    MmiImageRecipe twoSides;
    twoSides.standinSides = 2;
    const QString game = image(QStringLiteral("two.mmi"), twoSides);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(game, &error)) << error.toStdString();
        EXPECT_EQ(host.discDrive().megaLdSideCount(), 2u);
        // Both sides are in one image, so the list has one entry per side, each with the same
        // path.
        EXPECT_EQ(host.discDrive().names(), QStringList({host.gamePath, host.gamePath}));
        // A frame is run so that there is sound to lose; the empty buffer after the turn would
        // prove nothing otherwise.
        host.runFrame(true, true);
        ASSERT_FALSE(host.frameAudio().isEmpty());
        // The flag starts as true, so reading false after the call shows that select() wrote it.
        bool changed = true;
        module.clearLog();
        // Choosing the current side succeeds without reaching the core, as the log shows.
        EXPECT_TRUE(host.discDrive().select(0, &error, &changed));
        EXPECT_FALSE(changed);
        EXPECT_FALSE(logHas(module, "megald_select_side"));
        EXPECT_TRUE(host.discDrive().select(1, &error, &changed)) << error.toStdString();
        EXPECT_TRUE(changed);
        EXPECT_TRUE(host.frameAudio().isEmpty());
        EXPECT_EQ(host.discDrive().currentIndex(), 1u);
        EXPECT_EQ(module.query("megald_side"), "1");

        EXPECT_FALSE(host.discDrive().select(2, &error, &changed));
        EXPECT_EQ(error, QStringLiteral("Неверный номер стороны MegaLD."));
        // The disc is on index 1 here, so asking for 0 is a real turn and does not end in the
        // shortcut for the current side. Both kinds of failure give the same text, where index 0
        // is called side 1.
        for (const char* control : {"megald_select_fail=1", "megald_side_wrong=1"}) {
            ASSERT_GT(module.control(std::string("reset;") + control), 0);
            EXPECT_FALSE(host.discDrive().select(0, &error, &changed)) << control;
            EXPECT_EQ(error, QStringLiteral("Не удалось выбрать сторону 1 MegaLD."));
        }
        // A count of 0 or 17 is treated like a core without side control, with that message
        // instead of a failed turn.
        for (const char* control : {"megald_sides=0", "megald_sides=17"}) {
            ASSERT_GT(module.control(std::string("reset;") + control), 0);
            EXPECT_FALSE(host.discDrive().select(0, &error, &changed)) << control;
            EXPECT_EQ(error, QStringLiteral("Это ядро не поддерживает смену сторон MegaLD."));
        }

        ASSERT_GT(module.control("reset"), -1);
        // The state is taken while the side count is still valid. Once the host can no longer read
        // the side, it refuses even this state of the running game.
        const QByteArray state = host.serializeState();
        ASSERT_FALSE(state.isEmpty());
        ASSERT_GT(module.control("megald_sides=20"), 0);
        EXPECT_EQ(host.discDrive().megaLdSideCount(), 0u);
        EXPECT_EQ(host.discDrive().currentIndex(), 0xFFFFFFFFu);
        EXPECT_FALSE(host.unserializeState(state));
    });
}

// The side turned before a power cycle comes back after it; a core that
// cannot turn to it leaves no game, and a side the core cannot name refuses
// the power cycle with the game running.
TEST_F(MegaLdLoader, APowerCycleComesBackOnTheSameSide)
{
    ASSERT_TRUE(writeBiosFile(bios(QStringLiteral("bios_LD_J.bin")), seamedMegaLdBios(1)));
    MmiImageRecipe threeSides;
    threeSides.standinSides = 3;
    const QString game = image(QStringLiteral("three.mmi"), threeSides);
    const QString kSideLost =
        QStringLiteral("Не удалось восстановить выбранную сторону MegaLD после перезапуска питания.");
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        bool changed = false;
        ASSERT_TRUE(host.loadRom(game, &error)) << error.toStdString();
        // Index 2 is chosen because a load starts on index 0, so coming back to 2 cannot happen by
        // default.
        ASSERT_TRUE(host.discDrive().select(2, &error, &changed)) << error.toStdString();
        // The frame moves the counter off 0, which gives the later check for 0 its meaning.
        host.runFrame(true, true);
        ASSERT_TRUE(host.powerCycle(&error, true)) << error.toStdString();
        // The host and the core are asked separately, so a side remembered by the host alone would
        // not pass.
        EXPECT_EQ(host.discDrive().currentIndex(), 2u);
        EXPECT_EQ(module.query("megald_side"), "2");
        EXPECT_EQ(host.frameCounter, 0u);

        // Here the failure comes after the restart, when there is no old session to return to. The
        // message is therefore a different one from that of an ordinary failed turn.
        ASSERT_GT(module.control("megald_select_fail=1"), 0);
        EXPECT_FALSE(host.powerCycle(&error, true));
        EXPECT_EQ(error, kSideLost);
        EXPECT_FALSE(host.gameLoaded);
        EXPECT_FALSE(host.megaLdLoaded);

        // More sides than the host accepts: the side reads 0xFFFFFFFF.
        ASSERT_GT(module.control("reset"), -1);
        // The game has to be loaded again because the failed power cycle left none.
        ASSERT_TRUE(host.loadRom(game, &error)) << error.toStdString();
        ASSERT_TRUE(host.discDrive().select(1, &error, &changed)) << error.toStdString();
        ASSERT_GT(module.control("megald_sides=17"), 0);
        ASSERT_EQ(host.discDrive().currentIndex(), 0xFFFFFFFFu);
        // With the log cleared, a retro_unload_game entry could come from the power cycle alone.
        // Its absence shows that the side is checked before the game is given up.
        module.clearLog();
        EXPECT_FALSE(host.powerCycle(&error, true));
        EXPECT_EQ(error, QStringLiteral("Неверный номер стороны MegaLD."));
        EXPECT_TRUE(host.gameLoaded);
        EXPECT_TRUE(host.megaLdLoaded);
        EXPECT_FALSE(logHas(module, "retro_unload_game"));
        ASSERT_GT(module.control("reset"), -1);
        // The reset lifts the false side count and the core is still on side 1, so the refused
        // power cycle did not move the disc.
        EXPECT_EQ(module.query("megald_side"), "1");
        // The counter goes on by one from its old value, which shows that the same session is
        // still running.
        const quint64 frames = host.frameCounter;
        host.runFrame(true, true);
        EXPECT_EQ(host.frameCounter, frames + 1);
    });
}

// The recording's identity is taken on index 2, the disc is turned away, and applying the identity
// has to bring it back and restart the game. The second part makes the turn fail and checks that
// the disc stays where it was.
TEST_F(MegaLdLoader, ARecordingOnAnotherSideTurnsTheDiscBeforeItsPowerCycle)
{
    ASSERT_TRUE(writeBiosFile(bios(QStringLiteral("bios_LD_J.bin")), seamedMegaLdBios(1)));
    MmiImageRecipe threeSides;
    threeSides.standinSides = 3;
    const QString game = image(QStringLiteral("three.mmi"), threeSides);
    // The host runs this variant, so side queries and failures go through this handle and not
    // through the fixture's module.
    const StandInModule withBram("vcstandin-bram");
    runOnEmulationThread([&] {
        CoreHost host = console("vcstandin-bram");
        QString error;
        bool changed = false;
        ASSERT_TRUE(host.loadRom(game, &error)) << error.toStdString();
        ASSERT_TRUE(host.discDrive().select(2, &error, &changed)) << error.toStdString();
        const QJsonObject onSideThree = RecordingIdentity(host).description(false);
        ASSERT_TRUE(host.discDrive().select(0, &error, &changed)) << error.toStdString();
        // The frame makes the counter non-zero, so the 0 read after applying the identity shows a
        // power cycle.
        host.runFrame(true, true);

        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(onSideThree, &error)) << error.toStdString();
        EXPECT_EQ(host.discDrive().currentIndex(), 2u);
        EXPECT_EQ(withBram.query("megald_side"), "2");
        EXPECT_EQ(host.frameCounter, 0u) << "power-cycled";

        ASSERT_GT(withBram.control("megald_select_fail=1"), 0);
        QJsonObject onSideOne = onSideThree;
        // insert() replaces the value of an existing key, so the copy differs from the good
        // identity in the disc index alone.
        onSideOne.insert(QStringLiteral("discIndex"), 0);
        EXPECT_FALSE(RecordingOptionSet(host).applyRecordingIdentity(onSideOne, &error));
        // This is the text of a failed turn, not the one for a side lost in a power cycle, so the
        // turn is tried first and its failure stops the rest.
        EXPECT_EQ(error, QStringLiteral("Не удалось выбрать сторону 1 MegaLD."));
        EXPECT_EQ(host.discDrive().currentIndex(), 2u);
    });
}

// The disc still loads on such a core. Even index 0, which other cores accept as no change, is
// refused, and the list of sides is empty, so there is nothing to offer the user.
TEST_F(MegaLdLoader, ACoreWithoutSideControlRefusesEveryTurn)
{
    ASSERT_TRUE(writeBiosFile(bios(QStringLiteral("bios_LD_J.bin")), seamedMegaLdBios(1)));
    const QString game = image(QStringLiteral("game.mmi"));
    runOnEmulationThread([&] {
        CoreHost host = console("vcstandin-no-megald-side");
        QString error;
        ASSERT_TRUE(host.loadRom(game, &error)) << error.toStdString();
        bool changed = true;
        EXPECT_FALSE(host.discDrive().select(0, &error, &changed));
        EXPECT_EQ(error, QStringLiteral("Это ядро не поддерживает смену сторон MegaLD."));
        EXPECT_FALSE(changed);
        EXPECT_TRUE(host.discDrive().names().isEmpty());
    });
}

} // namespace
