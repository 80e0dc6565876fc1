// Cheats in the core on the stand-in: the code parts sent and when, the code
// family, cores that cannot take cheats, the cheat file at load, the
// session-only list, and the soft reset that sends the codes again.
#include "standin_console.h"

#include "cheats/cheat_codes.h"
#include "cheats/cheat_file.h"
#include "core/cheat_code_parts.h"
#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "testcore/fixture/rom_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The three codes are written in the form the host keeps after normalisation: upper case and no
// spaces. That lets a test pass in "ff0008:1234" and compare the stored entry with cheat(kC)
// directly.
const QString kA = QStringLiteral("FF0003:0005");
const QString kB = QStringLiteral("FF0005:0001");
const QString kC = QStringLiteral("FF0008:1234");
// One text serves four outlets: the availability check, the error of setCheats, the error of
// setSessionCheats and the notification at load.
const QString kNeedsNewerCore = QStringLiteral("Для читов требуется обновлённое ядро эмуляции.");

// The parameter order differs from the order of the CheatEntry fields: the enabled flag comes
// before the description here, because more tests switch a cheat off than describe one.
CheatEntry cheat(const QString& code, bool enabled = true, const QString& description = QString())
{
    return CheatEntry {code, description, enabled};
}

std::vector<uint8_t> toyRom(vcstandin::Family family = vcstandin::Family::MegaDrive)
{
    vcstandin::RomRecipe recipe;
    recipe.family = family;
    return vcstandin::buildToyRom(recipe);
}

// The cheat and reset calls of the log, without the frame number.
std::vector<std::string> cheatCalls(const StandInModule& module)
{
    // A log line is a frame number, one space and the call, so everything after the first space is
    // kept. "12 retro_cheat_set 0 1 FF0003:0005" becomes "retro_cheat_set 0 1 FF0003:0005"; a line
    // without a space is skipped.
    std::vector<std::string> calls;
    for (const std::string& line : module.logLines()) {
        const size_t entry = line.find(' ');
        if (entry == std::string::npos)
            continue;
        const std::string call = line.substr(entry + 1);
        // rfind with position 0 is a prefix test. The prefix "retro_cheat" covers both
        // retro_cheat_reset and retro_cheat_set.
        if (call.rfind("retro_cheat", 0) == 0 || call.rfind("retro_reset", 0) == 0
            || call.rfind("retro_vimocorvisio_invalidate_code", 0) == 0)
            calls.push_back(call);
    }
    return calls;
}

// Builds the calls expected from one full application of a list: a reset, one set call per code
// with indexes counting from 0, then the invalidation. With no codes it is the reset followed
// directly by the invalidation. The second number is the enabled flag, which stays 1 because
// disabled cheats are left out before sending.
std::vector<std::string> sent(std::initializer_list<std::string> codes)
{
    std::vector<std::string> calls {"retro_cheat_reset"};
    unsigned index = 0;
    for (const std::string& code : codes)
        calls.push_back("retro_cheat_set " + std::to_string(index++) + " 1 " + code);
    calls.push_back("retro_vimocorvisio_invalidate_code");
    return calls;
}


class CoreCheats : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the module
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(module.isOpen()); }

    // The path must match the one the host builds from the game's file name, since tests put files
    // there for the host to read and look there for what it saved.
    QString cheatFilePath(const QString& gameFile = QStringLiteral("toy.md")) const
    {
        return dataDir.filePath(QStringLiteral("cheats/") + sanitizedGameFileName(gameFile) + QStringLiteral(".json"));
    }

    // StandInConsole makes the core calls and this handle reads their log and counters, so both
    // have to refer to the same loaded core.
    StandInModule module;
    QTemporaryDir dataDir;
};

TEST(CheatCodeParts, EnabledPartsInFirstSeenOrderEachOnce)
{
    // Duplicates are dropped across the whole list, not just within one cheat: A+B and B+C give A,
    // B, C. A disabled cheat does not reserve a place either, so a disabled A before B+A gives B,
    // A. The last row wants the single byte E9, where UTF-8 would give the two bytes C3 A9.
    const struct {
        const char* name;
        CheatList cheats;
        QList<QByteArray> parts;
    } cases[] = {
        {"overlapping codes", {cheat(QStringLiteral("A+B")), cheat(QStringLiteral("B+C"))}, {"A", "B", "C"}},
        {"disabled skipped", {cheat(QStringLiteral("A"), false), cheat(QStringLiteral("B+A"))}, {"B", "A"}},
        {"empty part kept", {cheat(QStringLiteral("A++B"))}, {"A", "", "B"}},
        {"trailing plus", {cheat(QStringLiteral("A+"))}, {"A", ""}},
        {"nothing enabled", {cheat(QStringLiteral("A"), false)}, {}},
        {"Latin-1 bytes", {cheat(QStringLiteral("\u00E9"))}, {QByteArray("\xE9")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cheatCodeParts(c.cheats), c.parts);
    }
}

TEST_F(CoreCheats, EachDistinctPartIsSentOnceAndOnlyWhenTheListChanged)
{
    // The body is a lambda, so a failed ASSERT returns from the lambda alone; the checks that
    // depend on it therefore stay inside the same lambda.
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.loadGameCheats();
        // Loading a game makes cheat calls of its own. Clearing the log here leaves just the calls
        // of setCheats to compare.
        module.clearLog();

        QString error;
        bool changed = false;
        ASSERT_TRUE(console.host.setCheats({cheat(kA + '+' + kB), cheat(kB + '+' + kC)}, error, &changed))
            << error.toStdString();
        EXPECT_TRUE(changed);
        EXPECT_EQ(cheatCalls(module), sent({"FF0003:0005", "FF0005:0001", "FF0008:1234"}));
        // The two cheats hold four parts, but kB occurs in both, so three codes are applied.
        EXPECT_EQ(console.host.appliedCheatCodes().size(), 3);

        module.clearLog();
        console.host.applyCheats();
        EXPECT_TRUE(cheatCalls(module).empty()) << "nothing changed, nothing sent";

        // Only descriptions change: the file is rewritten, the core hears nothing.
        ASSERT_TRUE(console.host.setCheats({cheat(kA + '+' + kB, true, QStringLiteral("x")), cheat(kB + '+' + kC)},
                                           error, &changed));
        // The flag tells whether the codes for the core changed, not whether the stored list did;
        // a new description alone leaves it false.
        EXPECT_FALSE(changed);
        EXPECT_TRUE(cheatCalls(module).empty());

        ASSERT_TRUE(
            console.host.setCheats({cheat(kA + '+' + kB, false), cheat(kB + '+' + kC, false)}, error, &changed));
        EXPECT_TRUE(changed);
        // Going from some codes to none still needs the reset and the invalidation, otherwise the
        // core would keep the old codes. There is just no set call between them.
        EXPECT_EQ(cheatCalls(module),
                  (std::vector<std::string> {"retro_cheat_reset", "retro_vimocorvisio_invalidate_code"}));
        EXPECT_EQ(module.counter("cheat_set"), 0u);
        EXPECT_TRUE(console.host.appliedCheatCodes().isEmpty());
    });
}

TEST_F(CoreCheats, AnEmptyPartReachesTheCoreAsAnEmptyString)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        module.clearLog();
        // Validation joins parts with one "+"; a recording's list is taken as it stands.
        console.host.overrideCheats = {cheat(kA + QStringLiteral("++") + kB)};
        console.host.overrideCheatsActive = true;
        console.host.applyCheats();
        // The empty part takes index 1 and pushes kB to index 2. Its expected log line ends in the
        // space after the enabled flag.
        EXPECT_EQ(cheatCalls(module), sent({"FF0003:0005", "", "FF0005:0001"}));
    });
}

TEST_F(CoreCheats, AnUnchangedListWritesNoFileAndReportsNoChange)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.loadGameCheats();
        QString error;
        // Starting from true shows that the call itself writes false, rather than leaving the
        // variable as it was.
        bool changed = true;
        ASSERT_TRUE(console.host.setCheats({}, error, &changed));
        EXPECT_FALSE(changed);
        EXPECT_FALSE(QFile::exists(cheatFilePath())) << "an empty list creates no file";

        ASSERT_TRUE(console.host.setCheats({cheat(kA)}, error, &changed));
        EXPECT_TRUE(changed);
        // Saves may still be pending when setCheats returns. Waiting here means that the file
        // exists for the removal below and that no late write brings it back.
        console.host.cheatStore.finishSaves();
        ASSERT_TRUE(QFile::remove(cheatFilePath()));
        // Lower case and the trailing space normalise to kA. With the file removed, any write
        // caused by this call would show as a new file.
        ASSERT_TRUE(console.host.setCheats({cheat(QStringLiteral("ff0003:0005 "))}, error, &changed));
        EXPECT_FALSE(changed);
        console.host.cheatStore.finishSaves();
        EXPECT_FALSE(QFile::exists(cheatFilePath())) << "the same list after normalisation";
    });
}

TEST_F(CoreCheats, CheatSystemFollowsTheGameAndItsHardware)
{
    using vcstandin::Family;
    // The system depends on the kind of hardware and on whether a disc is present: the same toy.md
    // gives the Mega Drive without a disc and the Sega CD with one. The upper-case extension in
    // toy.SMS must make no difference.
    const struct {
        Family family;
        const char* file;
        bool disc;
        unsigned system;
    } cases[] = {
        {Family::MegaDrive, "toy.md", false, kCheatSystemMegaDrive},
        {Family::MasterSystem, "toy.SMS", false, kCheatSystem8Bit},
        {Family::GameGear, "toy.gg", false, kCheatSystem8Bit},
        {Family::Sg1000, "toy.sg", false, kCheatSystem8Bit},
        {Family::Mega32x, "toy.32x", false, kCheatSystem32x},
        {Family::MegaDrive, "toy.md", true, kCheatSystemSegaCd},
        {Family::Mega32x, "toy.32x", true, kCheatSystemSegaCd32x},
    };
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        // Without a game cheatSystem still returns a usable value, so callers have to ask
        // supportsCheats or checkCheatsAvailable to learn whether cheats can be used.
        EXPECT_EQ(console.host.cheatSystem(), unsigned(kCheatSystemMegaDrive));
        EXPECT_FALSE(console.host.supportsCheats());
        EXPECT_EQ(console.host.checkCheatsAvailable(), QStringLiteral("Сначала откройте игру."));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            ASSERT_TRUE(console.loadGame(toyRom(c.family), QString::fromLatin1(c.file)));
            // An empty disc image appended after the load is enough, because the system is worked
            // out from the host's present state when it is asked for.
            if (c.disc)
                console.host.discs.append(CdImage {});
            EXPECT_EQ(console.host.cheatSystem(), c.system);
            EXPECT_TRUE(console.host.supportsCheats());
            // The returned text has two roles: the syntax help of the system when cheats are
            // available, and the reason when they are not.
            EXPECT_EQ(console.host.checkCheatsAvailable(), cheatSyntaxHelp(int(c.system)));
            console.host.unloadGame();
        }
    });
}

TEST_F(CoreCheats, A32xGameNeedsTheCodeInvalidation)
{
    // The console below runs this variant, so its log and counters are read here; the fixture's
    // module belongs to the ordinary core.
    StandInModule variant("vcstandin-no-invalidate");
    ASSERT_TRUE(variant.isOpen());
    runOnEmulationThread([&] {
        // The handler keeps a reference to this list. It is declared before the console so that it
        // outlives the console and any notification sent while the console is destroyed.
        QStringList notes;
        StandInConsole console(dataDir.path(), "vcstandin-no-invalidate");
        console.host.notificationHandler = [&](const QString& text) { notes << text; };
        ASSERT_TRUE(QDir().mkpath(dataDir.filePath(QStringLiteral("cheats"))));
        ASSERT_TRUE(writeBytes(cheatFilePath(QStringLiteral("toy.32x")), cheatFileBytes({cheat(kA)})));
        ASSERT_TRUE(console.loadGame(toyRom(vcstandin::Family::Mega32x), QStringLiteral("toy.32x")));
        variant.clearLog();
        console.host.loadGameCheats();
        EXPECT_FALSE(console.host.supportsCheats());
        EXPECT_EQ(console.host.checkCheatsAvailable(), kNeedsNewerCore);
        EXPECT_TRUE(notes.contains(kNeedsNewerCore)) << "an enabled cheat that cannot run is announced";
        EXPECT_EQ(variant.counter("cheat_set"), 0u);
        EXPECT_EQ(variant.counter("cheat_reset"), 1u) << "only the reset of the load";

        QString error;
        // True at the start, so the check below proves that a refused list resets the flag.
        bool changed = true;
        EXPECT_FALSE(console.host.setCheats({cheat(kB)}, error, &changed));
        EXPECT_EQ(error, kNeedsNewerCore);
        EXPECT_FALSE(changed);
        // The file's kA was read although the core cannot run it, and the refused kB did not
        // replace it. The refusal therefore comes before any change to the store.
        EXPECT_EQ(console.host.cheatStore.cheats(), CheatList {cheat(kA)}) << "the store is not touched";
        EXPECT_FALSE(console.host.setSessionCheats({cheat(kB)}, error));
        EXPECT_EQ(error, kNeedsNewerCore);
        EXPECT_EQ(variant.counter("cheat_set"), 0u);

        // A Mega Drive game on the same core takes cheats.
        console.host.unloadGame();
        // The same console and core now accept cheats, so support has to be judged again for each
        // game and not remembered from the last one.
        ASSERT_TRUE(console.loadGame(toyRom()));
        EXPECT_TRUE(console.host.supportsCheats());
    });
}

TEST_F(CoreCheats, TheCheatFileIsReadAtLoadAndItsFailuresAnnounced)
{
    runOnEmulationThread([&] {
        QStringList notes;
        StandInConsole console(dataDir.path());
        console.host.notificationHandler = [&](const QString& text) { notes << text; };
        ASSERT_TRUE(QDir().mkpath(dataDir.filePath(QStringLiteral("cheats"))));
        // The first code is written untidily on purpose, in lower case with spaces around the
        // plus. The checks below expect it normalised, both in the store and in the calls to the
        // core.
        ASSERT_TRUE(writeBytes(cheatFilePath(), cheatFileBytes({cheat(QStringLiteral("ff0003:0005 + ff0005:0001")),
                                                                cheat(kC, false)})));
        ASSERT_TRUE(console.loadGame(toyRom()));
        module.clearLog();
        console.host.loadGameCheats();
        // Two resets in a row are correct: the first belongs to loading the list, the second opens
        // the application of its codes. The disabled kC is not sent.
        EXPECT_EQ(cheatCalls(module), (std::vector<std::string> {"retro_cheat_reset", "retro_cheat_reset",
                                                                 "retro_cheat_set 0 1 FF0003:0005",
                                                                 "retro_cheat_set 1 1 FF0005:0001",
                                                                 "retro_vimocorvisio_invalidate_code"}));
        EXPECT_EQ(console.host.cheatStore.cheats().first().code, kA + '+' + kB);
        EXPECT_TRUE(notes.isEmpty());

        // A file that cannot be read: announced, nothing applied, and the
        // first save keeps its old contents beside it and says so.
        const QByteArray broken = R"({"codes": [], "version": 2})";
        ASSERT_TRUE(writeBytes(cheatFilePath(), broken));
        module.clearLog();
        console.host.loadGameCheats();
        EXPECT_EQ(notes, QStringList {QStringLiteral("Неверный формат файла читов: %1").arg(cheatFilePath())});
        // The reset of the load remains, so codes from the earlier list do not stay in the core.
        // With nothing to apply, no second reset follows.
        EXPECT_EQ(cheatCalls(module), std::vector<std::string> {"retro_cheat_reset"});
        QString error;
        ASSERT_TRUE(console.host.setCheats({cheat(kC)}, error)) << error.toStdString();
        CheatStore& store = console.host.cheatStore;
        // The report is produced by the save, so the save has to finish before the reports are
        // taken.
        store.finishSaves();
        const QList<CheatFileReport> reports = store.takeSaveReports();
        ASSERT_EQ(reports.size(), 1);
        // Keeping a backup is reported as news, not as a failure: the save itself went through.
        EXPECT_FALSE(reports.first().failed);
        EXPECT_TRUE(reports.first().text.contains(cheatBackupPath(cheatFilePath()))) << reports.first().text.toStdString();
        QFile backup(cheatBackupPath(cheatFilePath()));
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        EXPECT_EQ(backup.readAll(), broken);
        ASSERT_TRUE(console.host.setCheats({cheat(kA)}, error));
        store.finishSaves();
        EXPECT_FALSE(store.hasSaveReports()) << "a later save has nothing to report";
        // Still the one note about the unreadable file: the report about the backup waited in the
        // store and did not pass through the notification handler.
        EXPECT_EQ(notes.size(), 1);
    });
}

TEST_F(CoreCheats, ASessionListIsAppliedButNeverWritten)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.loadGameCheats();
        QString error;
        ASSERT_TRUE(console.host.setCheats({cheat(kA)}, error));
        console.host.cheatStore.finishSaves();
        const QByteArray userFile = cheatFileBytes({cheat(kA)});
        module.clearLog();

        bool changed = false;
        // The code lacks the colon and value. Session lists go through validation too, and the
        // message names the entry by its number, counted from 1.
        EXPECT_FALSE(console.host.setSessionCheats({cheat(QStringLiteral("FF0003"))}, error, &changed));
        EXPECT_EQ(error, QStringLiteral("Строка 1: неверный формат кода."));
        ASSERT_TRUE(console.host.setSessionCheats({cheat(QStringLiteral("ff0008:1234"))}, error, &changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(cheatCalls(module), sent({"FF0008:1234"}));
        // activeCheats returns the session list while the store keeps the user's list, so the two
        // differ as long as the session list is in force.
        EXPECT_EQ(console.host.activeCheats(), CheatList {cheat(kC)});
        EXPECT_EQ(console.host.cheatStore.cheats(), CheatList {cheat(kA)});
        // Waiting for saves first means that a session list wrongly queued for writing would
        // already be in the file when it is compared.
        console.host.cheatStore.finishSaves();
        QFile file(cheatFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), userFile);

        // The user's own list takes over again, even when it is the stored one.
        module.clearLog();
        // The stored list is already kA, so a comparison with the store alone would find no change
        // and leave kC in the core. The change is judged against what is active.
        ASSERT_TRUE(console.host.setCheats({cheat(kA)}, error, &changed));
        EXPECT_TRUE(changed);
        EXPECT_FALSE(console.host.overrideCheatsActive);
        EXPECT_EQ(cheatCalls(module), sent({"FF0003:0005"}));

        // An empty session list is still a session list: it hides the user's codes until
        // clearSessionCheats puts them back into the core.
        ASSERT_TRUE(console.host.setSessionCheats({}, error, &changed));
        console.host.clearSessionCheats();
        EXPECT_EQ(console.host.activeCheats(), CheatList {cheat(kA)});
        EXPECT_EQ(console.host.appliedCheatCodes(), QList<QByteArray> {"FF0003:0005"});

        // A session list is left active on purpose here, to show that unloading the game drops it
        // together with the applied codes.
        ASSERT_TRUE(console.host.setSessionCheats({cheat(kB)}, error));
        console.host.unloadGame();
        EXPECT_FALSE(console.host.overrideCheatsActive);
        EXPECT_TRUE(console.host.overrideCheats.isEmpty());
        EXPECT_TRUE(console.host.appliedCheatCodes().isEmpty());
    });
}

TEST_F(CoreCheats, ASoftResetSendsTheSameCodesAgainAndRestartsTheCounters)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.loadGameCheats();
        QString error;
        ASSERT_TRUE(console.host.setCheats({cheat(kA + '+' + kB)}, error));
        for (int frame = 0; frame < 5; ++frame)
            console.host.runFrame(true, true);
        ASSERT_EQ(console.host.frameCounter, 5u);
        const quint64 epoch = console.host.machineEpoch;
        module.clearLog();

        console.host.reset();
        // The codes are withdrawn before the core resets and sent in full afterwards. The list
        // itself has not changed, so the resend must get past the check that normally skips an
        // unchanged list. The result is cheat reset, core reset, cheat reset, two set calls and
        // the invalidation.
        std::vector<std::string> expected {"retro_cheat_reset", "retro_reset"};
        for (const std::string& call : sent({"FF0003:0005", "FF0005:0001"}))
            expected.push_back(call);
        EXPECT_EQ(cheatCalls(module), expected);
        EXPECT_EQ(console.host.frameCounter, 0u);
        EXPECT_EQ(console.host.emulatedTime, 0);
        // The frame counter returns to 0 while the epoch grows, so the pair still tells frame 3
        // before the reset from frame 3 after it.
        EXPECT_GT(console.host.machineEpoch, epoch);
        EXPECT_TRUE(console.host.spriteHintImage().isNull());
        EXPECT_TRUE(console.host.frameAudio().isEmpty());
    });
}

TEST_F(CoreCheats, ResetWithoutAGameOnlyRestartsTheCounters)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        QString error;
        // This loads the core without a game, the one state in which a reset has nothing to pass
        // on.
        ASSERT_TRUE(console.host.load(&error));
        // Set by hand, so that the zero below must come from the reset.
        console.host.frameCounter = 3;
        console.host.reset();
        EXPECT_EQ(console.host.frameCounter, 0u);
        EXPECT_EQ(module.counter("reset"), 0u);
        EXPECT_EQ(module.counter("cheat_reset"), 0u);
    });
}

} // namespace
