#include "core/core_host.h"

#include "support/emulation_thread.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QString modulePath(const char* variant)
{
    return QString::fromStdString(StandInModule::pathOf(variant));
}

// Index of the first log line that names the entry point, or -1.
int logIndexOf(const std::vector<std::string>& log, const std::string& entry, int from = 0)
{
    for (int i = from; i < static_cast<int>(log.size()); ++i) {
        // The name must stand between spaces or end the line. Otherwise a search for
        // retro_set_audio_sample would also stop at retro_set_audio_sample_batch, and the check of
        // the call order would compare the wrong lines.
        if (log[i].find(" " + entry + " ") != std::string::npos || log[i].ends_with(" " + entry))
            return i;
    }
    return -1;
}

// Fills the caller's buffer with 65536 zero bytes and returns a record that points into it. The
// vector owns the data, so it must neither be resized nor destroyed while the record is in use.
retro_game_info toyCartridge(std::vector<unsigned char>& rom)
{
    rom.assign(0x10000, 0);
    return retro_game_info {"toy.md", rom.data(), rom.size(), nullptr};
}

class CoreHostBinding : public ::testing::Test {
protected:
    QTemporaryDir dataDir;
};

TEST_F(CoreHostBinding, BindsTheFullModuleAndIdentifiesItByFileDigest)
{
    StandInModule module;
    ASSERT_TRUE(module.isOpen());
    QProcess sha;
    // An external tool works out the digest, so the host's hashing is not checked against itself.
    // The output starts with 64 hex digits, which become 32 raw bytes, and the file name after
    // them is cut off.
    sha.start("sha256sum", {module.path().c_str()});
    ASSERT_TRUE(sha.waitForFinished());
    const QByteArray expected = QByteArray::fromHex(sha.readAllStandardOutput().left(64));

    runOnEmulationThread([&] {
        CoreHost host(modulePath("vcstandin"), dataDir.path());
        QString error;
        ASSERT_TRUE(host.load(&error)) << error.toStdString();
        EXPECT_TRUE(host.coreLoaded);
        EXPECT_EQ(CoreHost::current(), &host);
        EXPECT_EQ(CoreHost::primary(), &host);
        EXPECT_EQ(host.coreFileDigest, expected);
        // Without the state tag the identity is the file itself, and the
        // backup-RAM entries are never called.
        EXPECT_EQ(host.coreIdentity, expected);
        EXPECT_EQ(host.coreApi.manageBram, nullptr);
        EXPECT_EQ(host.coreApi.getBram, nullptr);
        // Loading a host that is already bound succeeds and does not count as a second core in the
        // process.
        EXPECT_TRUE(host.load(&error));
    });
    EXPECT_EQ(CoreHost::primary(), nullptr);
}

// A module with the backup RAM entries: only the tag of the known build
// makes it that build (its fixed identity, backup RAM handed over once);
// any other answer leaves the file digest and the entries unused.
TEST_F(CoreHostBinding, TheBatteryStateTagDecidesIdentityAndBackupRamEntries)
{
    struct Case {
        const char* name;
        const char* tag;
        bool battery;
    };
    const Case cases[] = {
        {"tag of the known build", nullptr, true},
        {"another build's tag", "vimocorvisio-gpx-f27655b-battery-v2", false},
        {"empty tag", "empty", false},
        {"no tag", "null", false},
    };
    StandInModule module("vcstandin-bram");
    ASSERT_TRUE(module.isOpen());
    QFile file(QString::fromStdString(module.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray fileDigest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    // This identity is a hash of a fixed text and not of the module's bytes. It stays the same
    // when the known build is compiled into a different file, whereas fileDigest would change.
    const QByteArray buildIdentity =
        QCryptographicHash::hash("Vimo Corvisio core build gpx-f27655b", QCryptographicHash::Sha256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One module serves all the rows, so the tag of the previous row has to be taken back
        // first. The first row in particular relies on the default answer.
        ASSERT_GE(module.control("reset"), 0);
        if (c.tag) {
            ASSERT_EQ(module.control(std::string("state_abi=") + c.tag), 1);
        }
        module.clearLog();
        runOnEmulationThread([&] {
            CoreHost host(modulePath("vcstandin-bram"), dataDir.path());
            QString error;
            ASSERT_TRUE(host.load(&error)) << error.toStdString();
            EXPECT_EQ(host.coreFileDigest, fileDigest);
            EXPECT_EQ(host.coreIdentity, c.battery ? buildIdentity : fileDigest);
            EXPECT_EQ(host.coreApi.manageBram != nullptr, c.battery);
            EXPECT_EQ(host.coreApi.getBram != nullptr, c.battery);
            const std::vector<std::string> log = module.logLines();
            const auto calls = std::count_if(log.begin(), log.end(), [](const std::string& line) {
                return line.find("vimocorvisio_manage_bram") != std::string::npos;
            });
            // The call is counted and not just looked for, since handing the backup RAM over twice
            // would also leave a matching line in the log.
            EXPECT_EQ(calls, c.battery ? 1 : 0);
            if (c.battery) {
                EXPECT_GE(logIndexOf(log, "vimocorvisio_manage_bram 1"), 0);
            }
        });
    }
}

TEST_F(CoreHostBinding, EveryBoundEntryIsExportedAndEveryExportIsBound)
{
    StandInModule module;
    ASSERT_TRUE(module.isOpen());
    runOnEmulationThread([&] {
        CoreHost host(modulePath("vcstandin"), dataDir.path());
        ASSERT_TRUE(host.load(nullptr));
        size_t exported = 0;
        for (size_t i = 0; i < kCoreApiEntryCount; ++i)
            exported += module.symbol(coreApiEntries()[i].symbol) ? 1 : 0;
        EXPECT_EQ(boundEntryCount(host.coreApi), exported);
        EXPECT_GT(exported, kCoreApiRequiredCount);
    });
}

// A plain module: only the standard entry points, a game opened the way the
// user opens one, its frames, save RAM and states.
TEST_F(CoreHostBinding, StockModuleWithOnlyStandardEntriesBindsAndRuns)
{
    StandInModule module("vcstandin-required");
    ASSERT_TRUE(module.isOpen());
    vcstandin::RomRecipe recipe;
    recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
    const QString game = QDir(dataDir.path()).filePath("Plain.md");
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(game).toStdString(), recipe));
    runOnEmulationThread([&] {
        CoreHost host(modulePath("vcstandin-required"), dataDir.path());
        QString error;
        // There is no call to load() before this one: opening a game file binds the core first
        // when that has not been done yet.
        ASSERT_TRUE(host.loadRom(game, &error)) << error.toStdString();
        EXPECT_EQ(boundEntryCount(host.coreApi), kCoreApiRequiredCount);
        EXPECT_EQ(host.coreIdentity, host.coreFileDigest);
        for (int frame = 0; frame < 10; ++frame)
            host.runFrame(true, true);
        EXPECT_EQ(module.counter("retro_run"), 10u);
        EXPECT_FALSE(host.frameImage().isNull());
        EXPECT_GT(host.saveRamSize, 0u);

        const QByteArray state = host.rewindState();
        ASSERT_FALSE(state.isEmpty());
        // The state was taken after 10 frames and this run makes it 11. Loading the state must
        // bring the host's frame counter back to 10 along with the core.
        host.runFrame(false, false);
        EXPECT_TRUE(host.loadRewindState(state));
        EXPECT_EQ(host.frameCounter, 10u);
        ASSERT_TRUE(host.stateFiles().saveSlot(1, &error)) << error.toStdString();
        StateLoadStatus status = StateLoadFailed;
        EXPECT_TRUE(host.stateFiles().loadSlot(1, &error, &status)) << error.toStdString();
        EXPECT_TRUE(host.flushSaveRam(&error)) << error.toStdString();
        host.unloadGame();
        // The module counts real runs, so going back does not lower the number: 10 frames and the
        // one before the rewind make 11. Rewinding, the slot save and load, and the save RAM flush
        // ran no frames of their own.
        EXPECT_EQ(module.counter("retro_run"), 11u);
    });
}

TEST_F(CoreHostBinding, BindFailuresReportTheirCause)
{
    struct Case {
        const char* variant;
        const char* control;
        QString expected;
    };
    const QString missingFile = QDir(dataDir.path()).filePath("absent_libretro.so");
    // The libretro API version is 1, so the values 2 and 0 test a newer and an older core. The
    // texts are compared whole because the user sees them, and the first one has to name the entry
    // that is missing.
    const Case cases[] = {
        {"vcstandin-missing-required", nullptr, "Ядро не поддерживает retro_serialize"},
        {"vcstandin", "api_version=2", "Несовместимая версия API ядра."},
        {"vcstandin", "api_version=0", "Несовместимая версия API ядра."},
    };
    for (const Case& c : cases) {
        StandInModule module(c.variant);
        ASSERT_TRUE(module.isOpen()) << c.variant;
        if (c.control) {
            ASSERT_GT(module.control(c.control), 0);
        }
        runOnEmulationThread([&] {
            CoreHost host(modulePath(c.variant), dataDir.path());
            QString error;
            EXPECT_FALSE(host.load(&error));
            EXPECT_EQ(error, c.expected) << c.variant;
            EXPECT_FALSE(host.coreLoaded);
            // A failed load must not keep the place of the primary host, or no other core could be
            // loaded in the process afterwards.
            EXPECT_EQ(CoreHost::primary(), nullptr);
        });
    }
    runOnEmulationThread([&] {
        CoreHost host(missingFile, dataDir.path());
        QString error;
        EXPECT_FALSE(host.load(&error));
        EXPECT_EQ(error,
            "Не найдено ядро: " + missingFile
                + "\nУкажите ядро параметром --core <путь> или положите genesis_plus_gx_libretro.so в папку cores/ "
                  "рядом с программой.");
    });
}

TEST_F(CoreHostBinding, OnePrimaryPerProcessAndOneConsolePerThread)
{
    StandInModule module;
    ASSERT_TRUE(module.isOpen());
    runOnEmulationThread([&] {
        // Held by pointer so that it can be destroyed in the middle of the test while the other
        // hosts still exist.
        auto first = std::make_unique<CoreHost>(modulePath("vcstandin"), dataDir.path());
        ASSERT_TRUE(first->load(nullptr));

        runOnEmulationThread([&] {
            CoreHost second(modulePath("vcstandin"), dataDir.path());
            QString error;
            EXPECT_FALSE(second.load(&error));
            EXPECT_EQ(error, "В приложении уже работает экземпляр ядра.");
        });

        // The two refusals have different causes. On another thread the process already has a
        // primary host, while on this thread there is already a console, and that message is the
        // one reported here.
        CoreHost sameThread(modulePath("vcstandin"), dataDir.path());
        QString error;
        EXPECT_FALSE(sameThread.load(&error));
        EXPECT_EQ(error, "В одном потоке может работать только одно ядро.");

        // Naming the first host as the third argument makes this one its peer, which may load
        // beside it on the same thread where an unrelated host was just refused.
        CoreHost peer(modulePath("vcstandin"), dataDir.path(), first.get());
        EXPECT_TRUE(peer.load(&error)) << error.toStdString();
        // The peer is still alive when the first host goes. That a new host can then load on
        // another thread shows that a peer does not take over the primary place.
        first.reset();

        runOnEmulationThread([&] {
            CoreHost next(modulePath("vcstandin"), dataDir.path());
            EXPECT_TRUE(next.load(nullptr));
        });
    });
}

TEST_F(CoreHostBinding, NeverBoundConsoleMakesNoCoreCall)
{
    StandInModule module;
    ASSERT_TRUE(module.isOpen());
    runOnEmulationThread([&] {
        {
            CoreHost host(modulePath("vcstandin"), dataDir.path());
            // Unloading and the destructor at the end of this scope both run without a bound core.
            // The log is read after the scope so that it covers both.
            host.unloadGame();
            EXPECT_EQ(host.machineEpoch, 1u);
        }
        EXPECT_TRUE(module.logLines().empty());
        EXPECT_EQ(CoreHost::current(), nullptr);
    });
}

TEST_F(CoreHostBinding, CallOrderFromBindToRelease)
{
    StandInModule module;
    ASSERT_TRUE(module.isOpen());
    runOnEmulationThread([&] {
        {
            CoreHost host(modulePath("vcstandin"), dataDir.path());
            ASSERT_TRUE(host.load(nullptr));
            std::vector<unsigned char> rom;
            ASSERT_TRUE(host.loadCoreGame(toyCartridge(rom)));
            EXPECT_TRUE(host.gameLoaded);
            EXPECT_GT(host.avInfo.timing.fps, 0.0);
        }
        const std::vector<std::string> log = module.logLines();
        const char* setters[] = {"retro_set_environment", "retro_set_video_refresh", "retro_set_audio_sample",
                                 "retro_set_audio_sample_batch", "retro_set_input_poll", "retro_set_input_state"};
        int previous = -1;
        for (const char* setter : setters) {
            const int at = logIndexOf(log, setter);
            ASSERT_GT(at, previous) << setter;
            previous = at;
        }
        const int init = logIndexOf(log, "retro_init");
        const int load = logIndexOf(log, "retro_load_game");
        // The search starts at the load, because the sizes and timing that count are the ones
        // asked for once the game is in.
        const int avInfo = logIndexOf(log, "retro_get_system_av_info", load);
        const int unload = logIndexOf(log, "retro_unload_game");
        const int deinit = logIndexOf(log, "retro_deinit");
        EXPECT_GT(init, previous);
        EXPECT_GT(load, init);
        EXPECT_GT(avInfo, load);
        EXPECT_GT(unload, avInfo);
        // Being the last line of the log means that nothing calls the core after deinit. The
        // unload before it came from the destructor, as the test never unloads the game itself.
        EXPECT_EQ(deinit, static_cast<int>(log.size()) - 1);
        EXPECT_EQ(CoreHost::current(), nullptr);
    });
}

} // namespace
