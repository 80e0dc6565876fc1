// The recording description of running games, the media digest of discs,
// recording option sets and the netplay client's compatibility check.
#include "core/controller_types.h"
#include "core/recording_identity.h"
#include "core/recording_option_set.h"
#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "tests/core/toy_cartridge_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QtEndian>

namespace {

using vcstandin::Family;

// Gives lower-case hex, 64 characters long, the form in which the description holds its digests.
// The string comparisons are case-sensitive, so both sides must use it.
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The bytes come out most significant first on a machine of either byte order, so an expected
// digest can be put together by hand: 65536 gives 00 00 00 00 00 01 00 00. The QByteArray copies
// them, so the local value may go out of scope.
QByteArray bigEndian64(quint64 value)
{
    const quint64 big = qToBigEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&big), sizeof big);
}

// Sets only the path and leaves the other fields at their defaults.
CdSourceFile sourceFile(const QString& path)
{
    CdSourceFile file;
    file.path = path;
    return file;
}

class RecordingIdentityTest : public ToyCartridgeTest {
protected:
    void SetUp() override
    {
        // A failed assertion in here keeps the test body from running, so the tests may rely on an
        // open module that accepted the reset.
        ToyCartridgeTest::SetUp();
        ASSERT_TRUE(module.isOpen());
        ASSERT_GE(module.control("reset"), 0);
    }

    // Returns the path of the cartridge file, which the tests both load and read back for its
    // digest.
    QString toy(const QString& name, Family family = Family::MegaDrive) const { return game(name, family); }

    StandInModule module;
};

// One host loads three cartridges in turn, and the description must follow the game that runs at
// the moment. A failed ASSERT leaves only its own lambda, so the block for the second core still
// runs.
TEST_F(RecordingIdentityTest, ACartridgeDescribesItsMachine)
{
    const QString md = toy("toy.md");
    const QString firecore = toy("toy.atf");
    const QString pico = toy("toy.pco");
    runOnEmulationThread([&] {
        CoreHost host = console();
        // With no game loaded both results are empty; there is no half-filled object to tell
        // apart.
        EXPECT_TRUE(RecordingIdentity(host).description(false).isEmpty());
        EXPECT_TRUE(RecordingIdentity(host).mediaIdentity().isEmpty());
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        // The order and the flags are chosen to catch a list that was rearranged: sorting by
        // description or putting enabled cheats first would swap the two, and dropping disabled
        // ones would leave a single entry.
        host.overrideCheats = {{"AAAA-BBBB", "second", false}, {"CCCC-DDDD", "first", true}};
        host.overrideCheatsActive = true;
        const QJsonObject description = RecordingIdentity(host).description(false);
        EXPECT_EQ(description.value("version").toInt(), 2);
        // The hash runs over a tag and the whole file with nothing between them. The tag differs
        // by cartridge type, so equal file bytes under another tag would still give another
        // identity.
        EXPECT_EQ(description.value("gameIdentity").toString(), sha256Hex("VCMOV-CART1" + fileBytes(md)));
        // The build is the digest of the core library file itself, so any changed byte in that
        // file changes it, while the compatibility name below is a fixed text.
        const QString build = sha256Hex(fileBytes(QString::fromStdString(StandInModule::pathOf("vcstandin"))));
        EXPECT_EQ(description.value("coreBuild").toString(), build);
        EXPECT_EQ(description.value("coreIdentity").toString(),
                  QString::fromLatin1(host.recordingContractDigest.toHex()));
        EXPECT_EQ(description.value("coreCompatibility").toString(), QStringLiteral("vcstandin-recording-v1"));
        EXPECT_EQ(description.value("coreVersion").toString(), QStringLiteral("0.51.0"));
        EXPECT_EQ(description.value("emulatorVersion").toString(), QStringLiteral("0.51.0"));
        EXPECT_DOUBLE_EQ(description.value("frameRate").toDouble(), host.avInfo.timing.fps);
        EXPECT_EQ(description.value("controllers").toArray().size(), 8);
        const QJsonArray cheats = description.value("cheats").toArray();
        ASSERT_EQ(cheats.size(), 2);
        EXPECT_EQ(cheats.at(0).toObject().value("description").toString(), QStringLiteral("second"));
        EXPECT_FALSE(cheats.at(0).toObject().value("enabled").toBool());
        EXPECT_EQ(cheats.at(1).toObject().value("code").toString(), QStringLiteral("CCCC-DDDD"));
        // A profile that does not apply is left out altogether. The other two cartridges below
        // show each key when it is present.
        EXPECT_FALSE(description.contains("picoProfile"));
        EXPECT_FALSE(description.contains("cartridgeProfile"));

        // The configured YM2612 core is named while another one runs.
        const QJsonObject inForce = description.value("options").toObject();
        EXPECT_EQ(inForce.value("genesis_plus_gx_ym2612").toString(), QStringLiteral("mame (ym2612)"));
        // Only the host's setting changes here; the running core is not told. That parts the two
        // answers: description(true) takes the configured core and description(false) the one in
        // force.
        host.ym2612Nuked = true;
        // Builds a new description on each call, so it sees the host as it is at that moment.
        const auto ym2612 = [&](bool configured) {
            return RecordingIdentity(host).description(configured).value("options").toObject().value(
                "genesis_plus_gx_ym2612");
        };
        EXPECT_EQ(ym2612(true).toString(), QStringLiteral("nuked (ym2612)"));
        EXPECT_EQ(ym2612(false).toString(), QStringLiteral("mame (ym2612)"));

        ASSERT_TRUE(host.loadRom(firecore, &error)) << error.toStdString();
        const QJsonObject atf = RecordingIdentity(host).description(false);
        EXPECT_EQ(atf.value("gameIdentity").toString(), sha256Hex("VCMOV-ATF1" + fileBytes(firecore)));
        EXPECT_EQ(atf.value("cartridgeProfile").toString(), QStringLiteral("firecore"));

        ASSERT_TRUE(host.loadRom(pico, &error)) << error.toStdString();
        // The value is 2 to the power of 31, one more than a 32-bit int can hold. It is read as a
        // double because toInt() would fall back to its default of 0.
        EXPECT_EQ(RecordingIdentity(host).description(false).value("picoProfile").toDouble(), 2147483648.0);
    });
    // A core that names its state layout by the battery tag still has its
    // file digest as the build.
    runOnEmulationThread([&] {
        CoreHost host = console("vcstandin-bram");
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        EXPECT_EQ(RecordingIdentity(host).description(false).value("coreBuild").toString(),
                  sha256Hex(fileBytes(QString::fromStdString(StandInModule::pathOf("vcstandin-bram")))));
    });
}

// Head and tail 64 KiB of each source file, with its size.
TEST_F(RecordingIdentityTest, ADiscDigestReadsTheOuterBlocksOfEachFile)
{
    // The cartridge only supplies a running game; its bytes have no part in the digests expected
    // below.
    const QString md = toy("toy.md");
    const QString small = games.filePath("small.bin");
    const QString odd = games.filePath("odd.bin");
    const QString large = games.filePath("large.bin");
    QByteArray largeBytes(1048576, '\0');
    // The cast keeps the low eight bits, so i = 37 gives 259 - 256 = 3. Neighbouring bytes differ,
    // but the pattern repeats every 256 bytes, which makes the first and the last 64 KiB of this
    // file equal.
    for (qsizetype i = 0; i < largeBytes.size(); ++i)
        largeBytes[i] = char(i * 7);
    // The two small files stand on either side of the block limit: exactly 65536 bytes, and one
    // byte more.
    ASSERT_TRUE(writeBytes(small, QByteArray(65536, 's')));
    ASSERT_TRUE(writeBytes(odd, QByteArray(65536, 'o') + 'x'));
    ASSERT_TRUE(writeBytes(large, largeBytes));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        // The media list of a disc game, put in place of the cartridge's.
        CdImage disc;
        disc.sourceFiles = {sourceFile(small), sourceFile(odd)};
        host.discs = {disc};
        const QByteArray oddBytes = fileBytes(odd);
        // After the tag come the number of discs, the number of files, and for each file its size
        // and blocks. A file of exactly 65536 bytes is taken once. The one of 65537 bytes gives a
        // head of bytes 0 to 65535 and a tail of bytes 1 to 65536, so the overlap is hashed twice.
        const QByteArray expected = "VCMOV-CD1" + bigEndian64(1) + bigEndian64(2) + bigEndian64(65536)
            + QByteArray(65536, 's') + bigEndian64(65537) + oddBytes.left(65536) + oddBytes.mid(1);
        // The media identity is the raw digest, not its hex text as in the description.
        EXPECT_EQ(RecordingIdentity(host).mediaIdentity(),
                  QCryptographicHash::hash(expected, QCryptographicHash::Sha256));

        host.discs[0].sourceFiles = {sourceFile(large)};
        const QByteArray before = RecordingIdentity(host).mediaIdentity();
        // An unreadable file gives an empty identity, and an empty baseline would make the
        // comparisons below meaningless.
        ASSERT_EQ(before.size(), 32);
        // The offsets test the edges of both blocks: 65535 is the last byte of the head and 65536
        // the first after it; 983040 is the first byte of the tail; 524288 lies in the unread
        // middle.
        const struct {
            qsizetype offset;
            bool changes;
        } cases[] = {{524288, false}, {65535, true}, {65536, false}, {1048576 - 65536, true}, {0, true}};
        for (const auto& c : cases) {
            // Starts from the untouched bytes each time, so the changes do not add up. The file
            // size stays the same, and a different digest can come only from the one byte.
            QByteArray changed = largeBytes;
            // An exclusive or with a non-zero value changes the byte whatever it held.
            changed[c.offset] = char(changed[c.offset] ^ 0x5A);
            ASSERT_TRUE(writeBytes(large, changed));
            EXPECT_EQ(RecordingIdentity(host).mediaIdentity() != before, c.changes) << c.offset;
        }
        // One missing source file empties the media identity and, with it, the whole description.
        ASSERT_TRUE(QFile::remove(large));
        EXPECT_TRUE(RecordingIdentity(host).mediaIdentity().isEmpty());
        EXPECT_TRUE(RecordingIdentity(host).description(false).isEmpty());
        // Takes the list put in by hand out again before the host goes out of scope.
        host.discs.clear();
    });
}

// ---- option sets -------------------------------------------------------------------

TEST_F(RecordingIdentityTest, ARecordingsSetIsImposedAndTheHostsGivenBack)
{
    const QString md = toy("toy.md");
    runOnEmulationThread([&] {
        CoreHost host = console();
        // Old text in the error shows that a successful call clears it, even when there is no set
        // to give back.
        QString error = QStringLiteral("stale");
        EXPECT_TRUE(RecordingOptionSet(host).restoreHostSet(&error, false));
        EXPECT_TRUE(error.isEmpty());
        // Set before the load, so that the core starts with the user's choice and the recording
        // has something to replace.
        host.ym2612Nuked = true;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        ASSERT_EQ(host.coreOptions.value("genesis_plus_gx_ym2612"), "nuked (ym2612)");
        const CoreOptionMap userOptions = host.coreOptions;
        // Lowered by hand so that the next restore, which has nothing to undo, can be seen not to
        // raise it.
        host.optionsUpdated = false;
        EXPECT_TRUE(RecordingOptionSet(host).restoreHostSet(&error, true));
        EXPECT_EQ(host.coreOptions, userOptions);
        EXPECT_FALSE(host.optionsUpdated);

        // Starts from the running game's own description, so the game identity matches, and then
        // alters the settings one by one to differ from the user's.
        QJsonObject recording = RecordingIdentity(host).description(false);
        QJsonObject options = recording.value("options").toObject();
        options.insert("genesis_plus_gx_ym2612", "mame (ym2612)");
        options.insert("no_such_option", "on");
        recording.insert("options", options);
        // Negated, so that it differs from the host whichever way the host is set.
        recording.insert("autoFixChecksum", !host.autoFixChecksum);
        recording.insert("adapter", int(MultitapTeamPlayerPort1));
        recording.insert("playerCount", 5);
        recording.insert("cheats", QJsonArray {});
        const bool userChecksum = host.autoFixChecksum;

        QJsonObject foreign = recording;
        // Has the length of a SHA-256 in hex but is not this game's digest, so the refusal speaks
        // of another game and not of a malformed recording.
        foreign.insert("gameIdentity", QString(64, u'0'));
        EXPECT_FALSE(RecordingOptionSet(host).applyRecordingIdentity(foreign, &error));
        EXPECT_EQ(error, QStringLiteral("Запись относится к другой игре или изменённому образу диска."));
        foreign = recording;
        // A fraction must not be cut down to the accepted version 2.
        foreign.insert("version", 2.5);
        EXPECT_FALSE(RecordingOptionSet(host).applyRecordingIdentity(foreign, &error));
        EXPECT_EQ(error, QStringLiteral("Неверная конфигурация записи."));
        EXPECT_FALSE(host.recordingOptionsInForce);

        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(recording, &error)) << error.toStdString();
        // An unknown option does not refuse the recording. The call succeeds, the option is
        // skipped, and the notice goes to recordingWarning instead of the error text.
        EXPECT_EQ(host.recordingWarning, QStringLiteral("Набор параметров ядра изменился: недоступные параметры записи "
                                                        "пропущены. Возможна рассинхронизация."));
        EXPECT_TRUE(host.recordingOptionsInForce);
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_ym2612"), "mame (ym2612)");
        EXPECT_FALSE(host.coreOptions.contains("no_such_option"));
        EXPECT_EQ(host.autoFixChecksum, !userChecksum);
        EXPECT_EQ(host.multitapKind, quint32(MultitapTeamPlayerPort1));
        // The recording's cheat list is empty, yet the override is on: no cheats is also a setting
        // of the recording and must displace the user's own.
        EXPECT_TRUE(host.overrideCheatsActive);

        // The user switches the low-pass filter meanwhile; the running game
        // keeps the recording's YM2612 core until a power cycle with settings.
        ASSERT_TRUE(host.setLowPassFilter(true, &error)) << error.toStdString();
        // Gives back the user's settings as they stand now, including the filter chosen while the
        // recording's set was in force. A plain copy from before the recording would lose that
        // choice.
        EXPECT_TRUE(RecordingOptionSet(host).restoreHostSet(&error, true));
        EXPECT_FALSE(host.recordingOptionsInForce);
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_ym2612"), "mame (ym2612)");
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_audio_filter"), "low-pass");
        // Unlike the YM2612 core, the checksum setting, the adapter and the cheats return at once.
        EXPECT_EQ(host.autoFixChecksum, userChecksum);
        EXPECT_EQ(host.multitapKind, quint32(MultitapNone));
        EXPECT_FALSE(host.overrideCheatsActive);
        ASSERT_TRUE(host.powerCycle(&error, true)) << error.toStdString();
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_ym2612"), "nuked (ym2612)");
    });
}

TEST_F(RecordingIdentityTest, TheNetplayCheckSwitchesTheCableAndKeepsTheUsersAdapter)
{
    const QString md = toy("toy.md");
    const QString sms = toy("toy.sms", Family::MasterSystem);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        ASSERT_TRUE(host.setMultitap(MultitapTeamPlayerPort1, &error)) << error.toStdString();
        QJsonObject description = RecordingIdentity(host).description(false);

        // Refused as it stands; a digest under networkCompatibility is put in below before the
        // check passes. The refusal must leave the adapter plugged in.
        EXPECT_FALSE(RecordingOptionSet(host).checkNetworkCompatibility(description, &error));
        EXPECT_EQ(error, QStringLiteral("Сетевые состояния ядер несовместимы."));
        EXPECT_EQ(host.multitapKind, quint32(MultitapTeamPlayerPort1));

        description.insert("linkCable", true);
        description.insert("adapter", 0);
        description.insert("playerCount", 2);
        // The digest with the cable on, as the netplay host sends it.
        ASSERT_TRUE(host.setMultitap(MultitapNone, &error));
        // The host is brought into the described state, adapter off and cable on, just to read its
        // digest, and then put back in the reverse order. Read with the cable off, the digest
        // would not be the one the netplay host sends.
        ASSERT_TRUE(host.setLinkCable(true, &error)) << error.toStdString();
        description.insert("networkCompatibility", QString::fromLatin1(host.networkStateCompatibility().toHex()));
        ASSERT_TRUE(host.setLinkCable(false, &error)) << error.toStdString();
        ASSERT_TRUE(host.setMultitap(MultitapTeamPlayerPort1, &error)) << error.toStdString();

        ASSERT_TRUE(RecordingOptionSet(host).checkNetworkCompatibility(description, &error)) << error.toStdString();
        // The check is more than a question: on success it has switched the cable on, made the
        // peer and taken the user's adapter off.
        EXPECT_TRUE(host.linkCableEnabled);
        EXPECT_TRUE(host.peer);
        EXPECT_EQ(host.multitapKind, quint32(MultitapNone));
        // The cable goes off first; the restore then plugs the remembered adapter back in.
        ASSERT_TRUE(host.setLinkCable(false, &error)) << error.toStdString();
        EXPECT_TRUE(RecordingOptionSet(host).restoreHostSet(&error, false));
        EXPECT_EQ(host.multitapKind, quint32(MultitapTeamPlayerPort1));

        // The cable's own refusal passes through, the adapter kept.
        ASSERT_TRUE(host.loadRom(sms, &error)) << error.toStdString();
        // The same description still asks for the cable, which this game cannot have, so the error
        // is about the cable and not about the core states.
        EXPECT_FALSE(RecordingOptionSet(host).checkNetworkCompatibility(description, &error));
        EXPECT_EQ(error, QStringLiteral("Link Cable доступен для Game Gear и картриджей Mega Drive без Sega CD и 32X."));
        EXPECT_EQ(host.multitapKind, quint32(MultitapTeamPlayerPort1));
    });
}

} // namespace
