// The checks a recording description passes on the running game, the
// warnings of a possible desynchronisation and the region a 50 Hz
// recording is replayed with.
#include "core/controller_types.h"
#include "core/recording_identity.h"
#include "core/recording_option_set.h"
#include "support/emulation_thread.h"
#include "tests/core/toy_cartridge_test.h"

#include <QJsonArray>

#include <functional>

namespace {

// The base SetUp has to run first, as overriding it replaces it. If an ASSERT fails here, the test
// body is not run.
class RecordingCompatibilityTest : public ToyCartridgeTest {
protected:
    void SetUp() override
    {
        ToyCartridgeTest::SetUp();
        ASSERT_TRUE(module.isOpen());
        // A negative answer from control() counts as failure; a bare reset may answer 0.
        ASSERT_GE(module.control("reset"), 0);
    }

    StandInModule module;
};

// The host settings a refused description must leave alone.
struct HostSnapshot {
    // Both the options in effect and the requested ones are kept, because applying a recording can
    // change either map.
    CoreOptionMap options;
    CoreOptionMap requested;
    QList<int> ports;
    quint32 adapter = 0;
    bool checksum = false;
    bool inForce = false;
    bool linkCable = false;

    // The braces fill the members in the order of their declaration, with an empty list in the
    // place of ports. A new member has to be added at the same position here, or the values shift.
    static HostSnapshot of(const CoreHost& host)
    {
        HostSnapshot snapshot {host.coreOptions, host.requestedOptions, {}, host.multitapKind, host.autoFixChecksum,
                               host.recordingOptionsInForce, host.linkCableEnabled};
        // Each port adds three numbers to one flat list, so a changed number of ports shows up as
        // well as a changed port.
        for (const ControllerPort& port : host.controllerPorts)
            snapshot.ports << int(port.connected) << int(port.sixButton) << port.deviceKind;
        return snapshot;
    }

    // Compares all members, so a field added to the struct takes part without further work,
    // provided of() fills it.
    bool operator==(const HostSnapshot&) const = default;
};

// JSON values are read out as copies. The changed entry therefore has to go back into the array
// and the array back into the description, or the edit is lost. The port must already be in the
// array, since replace() does not append.
void setEntry(QJsonObject& description, qsizetype port, const char* key, const QJsonValue& value)
{
    QJsonArray controllers = description.value("controllers").toArray();
    QJsonObject entry = controllers.at(port).toObject();
    entry.insert(key, value);
    controllers.replace(port, entry);
    description.insert("controllers", controllers);
}

// Works on a copy in the same way. A description without options gets a new object, and a key that
// already exists is overwritten.
void setOption(QJsonObject& description, const char* key, const QJsonValue& value)
{
    QJsonObject options = description.value("options").toObject();
    options.insert(key, value);
    description.insert("options", options);
}

// Starts from the valid description of the running game and spoils it in one way per case. Each
// refusal has to give its own message and leave the captured host settings untouched, which means
// that nothing may be applied before the checks are done.
TEST_F(RecordingCompatibilityTest, RefusedDescriptionsLeaveTheHostAsItWas)
{
    const QString md = game("toy.md", vcstandin::Family::MegaDrive);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        const QJsonObject recorded = RecordingIdentity(host).description(false);
        ASSERT_FALSE(recorded.isEmpty());
        // The two identities are kept so that cases can alter them slightly. Their upper-case
        // forms have to be refused, so letter case matters in both.
        const QString media = recorded.value("gameIdentity").toString();
        const QString core = recorded.value("coreIdentity").toString();

        // The messages are compared word for word, so a change of their wording in the host has to
        // be repeated here.
        const QString configuration = QStringLiteral("Неверная конфигурация записи.");
        const QString controllers = QStringLiteral("Неверная конфигурация контроллеров записи.");
        const QString options = QStringLiteral("Повреждено описание параметров ядра записи.");
        const QString bios = QStringLiteral("BIOS записи отличаются от установленных.");
        const QString cheats = QStringLiteral("Неверные читы записи.");
        struct Case {
            const char* name;
            // A std::function rather than a plain function pointer, because some of the lambdas
            // capture the identities.
            std::function<void(QJsonObject&)> damage;
            QString error;
        };
        // The values sit close to accepted ones where that is possible. Version 3 is refused while
        // the next test passes with 1; the core identity cut to 62 characters still has an even
        // length but is two short of the 64 used there; 240.01 and 0.5 Hz are refused while 50 Hz
        // is accepted in the last test.
        const QList<Case> cases {
            {"version 2.5", [](QJsonObject& d) { d.insert("version", 2.5); }, configuration},
            {"version 3", [](QJsonObject& d) { d.insert("version", 3); }, configuration},
            {"no version", [](QJsonObject& d) { d.remove("version"); }, configuration},
            {"bios not an object", [](QJsonObject& d) { d.insert("bios", QJsonArray {}); }, configuration},
            {"240.01 Hz", [](QJsonObject& d) { d.insert("frameRate", 240.01); },
             QStringLiteral("Неверная частота кадров записи.")},
            {"0.5 Hz", [](QJsonObject& d) { d.insert("frameRate", 0.5); },
             QStringLiteral("Неверная частота кадров записи.")},
            {"upper-case game", [&](QJsonObject& d) { d.insert("gameIdentity", media.toUpper()); },
             QStringLiteral("Запись относится к другой игре или изменённому образу диска.")},
            {"firecore profile", [](QJsonObject& d) { d.insert("cartridgeProfile", "firecore"); },
             QStringLiteral("Запись относится к другой игре или изменённому образу диска.")},
            {"pico profile", [](QJsonObject& d) { d.insert("picoProfile", 2); },
             QStringLiteral("В записи используется другой набор устройств Pico.")},
            {"upper-case core", [&](QJsonObject& d) { d.insert("coreIdentity", core.toUpper()); },
             QStringLiteral("Повреждено описание версии ядра в записи.")},
            {"short core", [&](QJsonObject& d) { d.insert("coreIdentity", core.left(62)); },
             QStringLiteral("Повреждено описание версии ядра в записи.")},
            {"bios path", [](QJsonObject& d) { d.insert("bios", QJsonObject {{"../../settings.ini", "missing"}}); },
             bios},
            {"bios unknown name", [](QJsonObject& d) { d.insert("bios", QJsonObject {{"bios.bin", "missing"}}); }, bios},
            {"disc 1", [](QJsonObject& d) { d.insert("discIndex", 1); },
             QStringLiteral("Номер диска записи не совпадает с плейлистом.")},
            {"number option", [](QJsonObject& d) { setOption(d, "genesis_plus_gx_ym2612", 3); }, options},
            {"firecore dmc", [](QJsonObject& d) { setOption(d, "vimocorvisio_firecore_dmc_pcm", "enabled"); }, options},
            {"ram cart", [](QJsonObject& d) { setOption(d, "vimocorvisio_cd32x_ram_cart", "16 MiB"); },
             QStringLiteral("Запись требует совместимое ОЗУ программ CD32X.")},
            {"4 way play and cable",
             [](QJsonObject& d) {
                 // Here it is the combination that is refused: the adapter and the link cable are
                 // set together in one description.
                 d.insert("adapter", int(MultitapFourWayPlay));
                 d.insert("linkCable", true);
             },
             controllers},
            {"adapter with 3 ports",
             [](QJsonObject& d) {
                 // Cuts the list down to three entries while the description names adapter 1. The
                 // array is a copy and has to be inserted again.
                 QJsonArray ports = d.value("controllers").toArray();
                 while (ports.size() > 3)
                     ports.removeLast();
                 d.insert("controllers", ports);
                 d.insert("adapter", 1);
             },
             controllers},
            {"adapter 8", [](QJsonObject& d) { d.insert("adapter", 8); }, controllers},
            {"menacer on port 0", [](QJsonObject& d) { setEntry(d, 0, "kind", int(PortDeviceMenacer)); }, controllers},
            {"kind 7", [](QJsonObject& d) { setEntry(d, 1, "kind", 7); }, controllers},
            {"wrong player count", [](QJsonObject& d) { d.insert("playerCount", 4); }, controllers},
            {"4097 cheats",
             [](QJsonObject& d) {
                 // Every cheat in the list has all three fields and is switched off, so the number
                 // of cheats is what the expected message complains about.
                 QJsonArray list;
                 for (int i = 0; i < 4097; ++i)
                     list.append(QJsonObject {{"code", "FFFF-0000"}, {"description", ""}, {"enabled", false}});
                 d.insert("cheats", list);
             },
             QStringLiteral("Слишком много читов в записи.")},
            {"cheat without enabled",
             [](QJsonObject& d) { d.insert("cheats", QJsonArray {QJsonObject {{"code", "x"}, {"description", ""}}}); },
             cheats},
        };
        // Taken once, before the first case. A setting that one case leaves changed therefore
        // shows up in the following cases too; the first name reported is the one to look at.
        const HostSnapshot before = HostSnapshot::of(host);
        for (const Case& entry : cases) {
            // A fresh copy for each case, so that damage does not add up.
            QJsonObject description = recorded;
            entry.damage(description);
            // EXPECT instead of ASSERT lets the remaining cases run after a failure.
            EXPECT_FALSE(RecordingOptionSet(host).applyRecordingIdentity(description, &error)) << entry.name;
            EXPECT_EQ(error, entry.error) << entry.name;
            EXPECT_TRUE(HostSnapshot::of(host) == before) << entry.name;
        }
    });
}

TEST_F(RecordingCompatibilityTest, AnotherProgramVersionIsAWarningOnly)
{
    const QString md = game("toy.md", vcstandin::Family::MegaDrive);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        QJsonObject description = RecordingIdentity(host).description(false);
        // The unchanged description comes first: it has to be accepted without a warning, so the
        // warning further down can only come from the two fields altered next.
        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(description, &error)) << error.toStdString();
        EXPECT_TRUE(host.recordingWarning.isEmpty()) << host.recordingWarning.toStdString();

        description.insert("emulatorVersion", "0.49.2");
        // Twenty characters go in and the warning shows the first twelve, 0123456789ab.
        description.insert("coreBuild", "0123456789abcdef0123");
        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(description, &error)) << error.toStdString();
        // The running core is shown in the same short form, the first 12 hex digits of its file
        // digest.
        const QString running = QString::fromLatin1(host.coreFileDigest.toHex()).left(12);
        // 0.51.0 is the version of the running program and has to be changed here whenever that
        // version changes.
        EXPECT_EQ(host.recordingWarning,
                  QStringLiteral("Запись: 0.49.2 / ядро 0123456789ab\nСейчас: 0.51.0 / ядро %1\nВозможна "
                                 "рассинхронизация")
                      .arg(running));

        // A version-1 description of an unknown core build without a label.
        description.insert("version", 1);
        description.insert("emulatorVersion", "");
        description.remove("coreVersion");
        // With coreVersion and coreBuild gone, the warning falls back to the first 12 characters
        // of this identity. The empty program version is shown as 0.10.0.
        description.insert("coreIdentity", QString(64, QLatin1Char('a')));
        description.remove("coreBuild");
        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(description, &error)) << error.toStdString();
        // Only the line about the recording is compared; the rest depends on the running core.
        EXPECT_TRUE(host.recordingWarning.startsWith(QStringLiteral("Запись: 0.10.0 / ядро aaaaaaaaaaaa\n")))
            << host.recordingWarning.toStdString();
        // Gives the host its own settings back after the recording's were applied.
        EXPECT_TRUE(RecordingOptionSet(host).restoreHostSet(&error, false));
    });
}

TEST_F(RecordingCompatibilityTest, AFiftyHertzAutomaticRecordingReplaysAsPal)
{
    const QString md = game("toy.md", vcstandin::Family::MegaDrive);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        // The game has to run at about 60 Hz on its own, otherwise a 50 Hz recording would ask for
        // no change of region.
        ASSERT_NEAR(host.avInfo.timing.fps, 60.0, 1.0);
        QJsonObject description = RecordingIdentity(host).description(false);
        setOption(description, "genesis_plus_gx_region_detect", "auto");
        setOption(description, "genesis_plus_gx_vdp_mode", "auto");
        // Without a frame rate there is nothing to derive a region from, so "auto" has to stay
        // "auto".
        description.remove("frameRate");
        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(description, &error)) << error.toStdString();
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_region_detect"), "auto");

        // The same description with 50.0 added: the region it states is still "auto", but the host
        // now gets "pal". It is applied over the previous one without a restore in between.
        description.insert("frameRate", 50.0);
        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(description, &error)) << error.toStdString();
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_region_detect"), "pal");
        // The derived region has to reach the requested options too, not just those in effect.
        EXPECT_EQ(host.requestedOptions.value("genesis_plus_gx_region_detect"), "pal");
        EXPECT_TRUE(RecordingOptionSet(host).restoreHostSet(&error, false));
        // After the restore the derived region is gone again, so it does not outlast the
        // recording.
        EXPECT_NE(host.coreOptions.value("genesis_plus_gx_region_detect"), "pal");
    });
}

} // namespace
