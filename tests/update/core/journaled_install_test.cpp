/*
 * Runs the installation, the recovery after an interruption and the journal parser on real files
 * in temporary trees and compares whole folders with expected maps. Installation lays out an old
 * release, the user's files and a staged update; its tests apply the plan, some with a chosen
 * rename made to fail, or build by hand what a crash leaves and call the recovery. DamagedJournal
 * adds a half-done update for which each test supplies the journal. The rename fault and the retry
 * pause outlast a single call, so they have to be put back after use.
 */
#include "update/core/file_moves.h"
#include "update/core/interrupted_update.h"
#include "update/core/journaled_install.h"
#include "update/core/quoted_text.h"
#include "update/core/update_journal.h"
#include "update/core/update_lock.h"
#include "update/core/update_process.h"

#include "helper_process.h"
#include "release_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace fs = std::filesystem;
using namespace vc::update;

namespace {

// The texts as shipped. SetUp changes two of them on disk, so a restored folder is compared with
// oldState() and not with this map.
const FileMap kOldRelease{
    {"VimoCorvisio", "old program"},      {"run.sh", "old launcher"},
    {"cores/genesis_plus_gx_libretro.so", "old core"},
    {"docs/edited.md", "as shipped"},     {"docs/plain.md", "old plain"},
    {"docs/dropped.md", "dropped"},       {"docs/changed-dropped.md", "shipped"},
    {"vimo-package.json", "old manifest"},
};
// Neither the releases nor the plan list these files, so an installation and a rollback alike have
// to leave them as they are.
const FileMap kUserFiles{{"saves/game.srm", "save"}, {"settings.ini", "[x]"}};

// The work directory lies inside the application folder, as files are moved between the two by
// rename, which works only within one file system.
class Installation : public ::testing::Test {
protected:
    fs::path app() const { return m_tree.root(); }
    fs::path work() const { return m_tree / kTestWorkName; }

    void SetUp() override
    {
        writeFiles(app(), kOldRelease);
        writeFiles(app(), kUserFiles);
        // The user's edits go over the shipped texts, so they have to be written after the old
        // release.
        writeText(app() / "docs/edited.md", "edited by the user");
        writeText(app() / "docs/changed-dropped.md", "changed by the user");
        // Leaves out the two dropped documents and adds a library in folders that do not exist
        // yet, so that retiring files and creating folders are covered too.
        m_new = {
            {"VimoCorvisio", "new program"},    {"run.sh", "new launcher"},
            {"cores/genesis_plus_gx_libretro.so", "new core"},
            {"docs/edited.md", "new edited"},   {"docs/plain.md", "new plain"},
            {"lib/deep/libx.so", "new library"}, {"vimo-package.json", "new manifest"},
        };
        writeFiles(work() / "package", m_new);
        // The shipped texts that tell whether the user changed a file: docs/plain.md still equals
        // its reference and is replaced, while docs/edited.md differs from its own and is kept.
        writeFiles(work() / "editable-reference", {{"docs/edited.md", "as shipped"}, {"docs/plain.md", "old plain"}});
        // The same comparison for files the new release drops: docs/dropped.md is unchanged and
        // moves to the backup, docs/changed-dropped.md differs and stays.
        writeFiles(work() / "retired-reference",
                   {{"docs/dropped.md", "dropped"}, {"docs/changed-dropped.md", "shipped"}});
        m_plan.applicationDir = app();
        m_plan.workDir = work();
        m_plan.applicationPid = 1;
        // The files are listed as the map yields them; putting libraries, program, launcher and
        // manifest in their order is left to the installer.
        for (const auto& [path, text] : m_new)
            m_plan.installFiles.push_back(path);
        m_plan.retireFiles = {"docs/dropped.md", "docs/changed-dropped.md"};
    }

    // Runs even when an assertion has ended the test early, so the fault does not reach the next
    // test.
    void TearDown() override { setRenameFault(nullptr); }

    // Leaves out the work directory and the lock, which belong to the update and not to the
    // release.
    FileMap installed() const { return readFiles(app(), {kTestWorkName, ".vimo-update.lock"}); }

    FileMap oldState() const
    {
        FileMap state = kOldRelease;
        state.insert(kUserFiles.begin(), kUserFiles.end());
        // insert leaves existing keys alone, so the edited texts are assigned by index, which
        // replaces the shipped ones.
        state["docs/edited.md"] = "edited by the user";
        state["docs/changed-dropped.md"] = "changed by the user";
        return state;
    }

    std::string journal() const { return readText(work() / "journal.txt"); }

    TempTree m_tree;
    FileMap m_new;
    UpdatePlan m_plan;
};

TEST_F(Installation, KeepsEditedFilesRetiresDroppedOnesAndPlacesTheManifestLast)
{
    std::string error;
    bool rollbackComplete = false;
    ASSERT_TRUE(applyUpdateWithJournal(m_plan, error, rollbackComplete)) << error;
    // The new release with the user's files and the two changed documents. docs/dropped.md is not
    // in it, so the comparison also shows that the file was retired.
    FileMap expected = m_new;
    expected.insert(kUserFiles.begin(), kUserFiles.end());
    expected["docs/edited.md"] = "edited by the user";
    expected["docs/changed-dropped.md"] = "changed by the user";
    EXPECT_EQ(installed(), expected);
    EXPECT_EQ(readText(work() / "package/docs/edited.md"), "new edited") << "the kept file's update stays staged";
    EXPECT_EQ(readText(work() / "backup/docs/dropped.md"), "dropped");

    EXPECT_EQ(parseUpdateJournal(journal()).state, UpdateJournalText::State::Finished);
    // With the manifest last, the new manifest is in place only once every other file is.
    EXPECT_TRUE(journal().ends_with("\ninstall \"vimo-package.json\"\ncomplete\n")) << journal();
    // A kept file has no line in the journal, so an undo has nothing to move for it.
    EXPECT_EQ(journal().find("docs/edited.md"), std::string::npos);
    // Parents come before their children. Read from the end, the lines name lib/deep before lib,
    // the order in which emptied folders can be removed.
    EXPECT_NE(journal().find("folder \"lib\"\nfolder \"lib/deep\"\n"), std::string::npos);
    // The libraries go in before the program, the program before its launcher.
    const std::size_t library = journal().find("install \"lib/deep/libx.so\"");
    const std::size_t program = journal().find("install \"VimoCorvisio\"");
    const std::size_t launcher = journal().find("install \"run.sh\"");
    EXPECT_LT(library, program);
    EXPECT_LT(program, launcher);
    // npos is the largest value, so together with the two comparisons above this shows that all
    // three lines were found.
    EXPECT_NE(launcher, std::string::npos);
}

// The fault is a plain function without state of its own, so the tests choose the failing moves
// through these globals. They keep their values from test to test, and each test sets all three
// before it installs the fault.
fs::path g_failingSource;
fs::path g_failingDestination;

// The destination rule has to wait for the first failure, because the installation itself renames
// onto the same path: the new program must get to its place before its move back can fail.
bool g_rollingBack = false;

// Fails every rename of one source; once that has failed, also every rename
// onto one destination (a move back during the rollback).
int failChosenRename(const fs::path& source, const fs::path& destination)
{
    // The result is an errno value, and 0 lets the rename go ahead. The source fails on each try,
    // so the retries run out.
    if (source == g_failingSource) {
        g_rollingBack = true;
        return EACCES;
    }
    return g_rollingBack && destination == g_failingDestination ? EACCES : 0;
}

TEST_F(Installation, FailingThirdStepRollsEverythingBack)
{
    // A failing rename is tried again after a pause; 1 ms keeps the test short, and the last line
    // sets the pause back to 100 ms.
    setRetryPauseMilliseconds(1);
    g_failingSource = work() / "package/docs/plain.md";
    // With no destination chosen, the moves back go through and the rollback can finish.
    g_failingDestination.clear();
    g_rollingBack = false;
    setRenameFault(failChosenRename);
    std::string error;
    // Starts as the opposite of the expected result, so the check fails if the call never sets it.
    bool rollbackComplete = false;
    EXPECT_FALSE(applyUpdateWithJournal(m_plan, error, rollbackComplete));
    EXPECT_TRUE(rollbackComplete);
    // The reason is the system's text for EACCES, the value the fault returns.
    EXPECT_EQ(error, "Cannot replace " + g_failingSource.string() + ": Permission denied");
    EXPECT_EQ(installed(), oldState());
    EXPECT_FALSE(fs::exists(app() / "lib")) << "created folders are removed";
    EXPECT_EQ(readFiles(work() / "package"), m_new) << "installed files go back to the package";
    EXPECT_TRUE(journal().ends_with("\nrolled-back\n"));
    setRetryPauseMilliseconds(100);
}

TEST_F(Installation, FailingMoveBackNamesTheRecoveryFiles)
{
    setRetryPauseMilliseconds(1);
    // The launcher goes in after the program, whose move back then fails.
    g_failingSource = work() / "package/run.sh";
    g_failingDestination = app() / "VimoCorvisio";
    g_rollingBack = false;
    setRenameFault(failChosenRename);
    std::string error;
    // Starts as true here, because this rollback is expected to be incomplete.
    bool rollbackComplete = true;
    EXPECT_FALSE(applyUpdateWithJournal(m_plan, error, rollbackComplete));
    EXPECT_FALSE(rollbackComplete);
    EXPECT_EQ(error, "Cannot replace " + g_failingSource.string() + ": Permission denied"
                         + "\nRollback could not restore every file. Recovery files: " + work().string());
    // A rollback that could not finish writes no closing line, so the journal still reads as
    // interrupted and its entries stay available to a later recovery.
    EXPECT_EQ(parseUpdateJournal(journal()).state, UpdateJournalText::State::Interrupted);
    EXPECT_EQ(readText(app() / "VimoCorvisio"), "new program") << "whole, not missing";
    EXPECT_EQ(readText(work() / "backup/VimoCorvisio"), "old program");
    EXPECT_EQ(readText(app() / "cores/genesis_plus_gx_libretro.so"), "old core") << "the other moves went on";
    setRetryPauseMilliseconds(100);
}

TEST_F(Installation, PreflightFailureChangesNothing)
{
    // The plan now names a file that was never staged. The check for this comes before the first
    // move and before the journal is created.
    m_plan.installFiles.push_back("docs/missing.md");
    std::string error;
    bool rollbackComplete = false;
    EXPECT_FALSE(applyUpdateWithJournal(m_plan, error, rollbackComplete));
    // With nothing moved there is nothing to undo, which counts as a complete rollback.
    EXPECT_TRUE(rollbackComplete);
    EXPECT_EQ(error, "Staged file is missing.");
    EXPECT_EQ(installed(), oldState());
    EXPECT_FALSE(fs::exists(work() / "journal.txt"));
}

TEST(FileMoves, EqualityAndRetries)
{
    TempTree tree;
    writeText(tree / "a", "same");
    writeText(tree / "b", "same");
    // As long as "same", so the difference can be found only in the content and not in the size.
    writeText(tree / "c", "sane");
    writeText(tree / "e1", "");
    writeText(tree / "e2", "");
    fs::create_symlink(tree / "a", tree / "link");
    EXPECT_TRUE(filesEqual(tree / "a", tree / "b"));
    EXPECT_FALSE(filesEqual(tree / "a", tree / "c"));
    EXPECT_TRUE(filesEqual(tree / "e1", tree / "e2"));
    // The link leads to the very file it is compared with, and still the two do not count as
    // equal: a link does not pass for a regular file.
    EXPECT_FALSE(filesEqual(tree / "a", tree / "link"));
    EXPECT_FALSE(filesEqual(tree / "a", tree / "missing"));

    setRetryPauseMilliseconds(1);
    std::string error;
    // A source that does not exist ends in an error like any other failed rename, with the
    // system's reason in the text.
    EXPECT_FALSE(replaceFileWithRetry(tree / "missing", tree / "x", error));
    EXPECT_EQ(error, "Cannot replace " + (tree / "missing").string() + ": No such file or directory");
    setRetryPauseMilliseconds(100);
}

// Only a last line without its line feed, torn by a crash, is ignored; a
// whole line that is no journal line makes the journal unreadable unless the
// last whole line ends the installation.
TEST(JournalText, TornLastLineIsIgnoredAndEveryWholeLineCounts)
{
    using State = UpdateJournalText::State;
    // One character more than a quoted item may have, so the line is complete but cannot be read.
    const std::string overLong = "backup \"" + std::string(QuotedTextReader::kItemLimit + 1, 'y') + "\"\n";
    // entries is the number of lines read from an interrupted journal; a finished or an unreadable
    // one is expected to give none.
    struct Case {
        std::string text;
        State state;
        std::size_t entries;
    };
    // The line feed decides: "complete" without it is a torn line, which leaves the journal
    // interrupted with one entry, and with it the journal is finished. An empty line in the middle
    // counts as damage like any other unknown line.
    const Case cases[] = {
        {"folder \"lib\"\nbackup \"run.sh\"\ninstall \"a\\\"b\"\ninstall \"torn", State::Interrupted, 3},
        {"backup \"x\"\nnonsense", State::Interrupted, 1},
        {"", State::Interrupted, 0},
        {"backup \"x\"\ncomplete", State::Interrupted, 1},
        {"backup \"README.md\"\ninstall \"README.md\"\nbackup \"docs/x.md\nbackup \"docs/x.md\"\n", State::Unreadable, 0},
        {"backup \"x\"\nnonsense\nbackup \"y\"\n", State::Unreadable, 0},
        {"backup \"x\"\n" + overLong + "backup \"y\"\n", State::Unreadable, 0},
        {"backup \"x\"\n\nbackup \"y\"\n", State::Unreadable, 0},
        {"backup \"x\"\ncomplete\n", State::Finished, 0},
        {"backup \"x\"\nnonsense\n" + overLong + "complete\n", State::Finished, 0},
        {"backup \"x\"\nnonsense\nrolled-back\n", State::Finished, 0},
        {"backup \"x\"\ncomplete\nbackup \"to", State::Finished, 0},
    };
    for (const Case& c : cases) {
        // Cut to 120 characters, as the over-long lines would flood a failure message.
        SCOPED_TRACE(c.text.substr(0, 120));
        const UpdateJournalText journal = parseUpdateJournal(c.text);
        EXPECT_EQ(journal.state, c.state);
        EXPECT_EQ(journal.entries.size(), c.entries);
    }
    // Takes the first case again, so that case has to stay first. The entries keep the order of
    // their lines, and the escaped quote in the last whole line is read back as a plain one.
    const auto entries = parseUpdateJournal(cases[0].text).entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, JournalEntry::Kind::Folder);
    EXPECT_EQ(entries[2].kind, JournalEntry::Kind::Install);
    EXPECT_EQ(entries[2].path, "a\"b");
}

// The states a crash can leave, made by hand: recovery brings back the old
// release whatever step was cut short.
TEST_F(Installation, RecoveryUndoesEveryHalfDoneStep)
{
    // Links and renames do not create folders, so the backup's folders have to exist before the
    // moves below.
    fs::create_directories(work() / "backup/docs");
    fs::create_directories(work() / "backup/cores");
    writeText(work() / "job.txt", "VIMO-UPDATE-1\nlinux\n1\n0\n0\n0\n");
    // run.sh: linked and replaced. VimoCorvisio: linked, not yet replaced.
    // cores: moved aside without a link. docs/dropped.md: retired.
    // lib/deep/libx.so: a new file in created folders.
    ASSERT_TRUE(linkFile(app() / "run.sh", work() / "backup/run.sh"));
    // The rename puts the new launcher in place in one step, while the old file lives on under its
    // link in the backup.
    fs::rename(work() / "package/run.sh", app() / "run.sh");
    // Both names now lead to the same old file, and the new program is still in the package. The
    // journal below already has the install line, so recovery cannot take a line as proof that its
    // move was made.
    ASSERT_TRUE(linkFile(app() / "VimoCorvisio", work() / "backup/VimoCorvisio"));
    // Without a link the program's folder has no core at all until recovery moves it back.
    fs::rename(app() / "cores/genesis_plus_gx_libretro.so", work() / "backup/cores/genesis_plus_gx_libretro.so");
    fs::rename(app() / "docs/dropped.md", work() / "backup/docs/dropped.md");
    fs::create_directories(app() / "lib/deep");
    fs::rename(work() / "package/lib/deep/libx.so", app() / "lib/deep/libx.so");
    // The journal runs ahead of the files: saves/game.srm has a backup line but no backup, so
    // recovery must leave the save where it is. The last line is torn and counts for nothing.
    writeText(work() / "journal.txt",
              "backup \"run.sh\"\ninstall \"run.sh\"\nbackup \"VimoCorvisio\"\ninstall \"VimoCorvisio\"\n"
              "backup \"cores/genesis_plus_gx_libretro.so\"\nfolder \"lib\"\nfolder \"lib/deep\"\n"
              "install \"lib/deep/libx.so\"\nbackup \"docs/dropped.md\"\nbackup \"saves/game.srm\"\ninstall \"docs/pla");

    InterruptedUpdateRecovery result = recoverInterruptedUpdate(app(), true);
    EXPECT_TRUE(result.found);
    EXPECT_TRUE(result.complete) << result.error;
    EXPECT_TRUE(result.filesMoved);
    // Apart from the report the folder has to equal the state before the update, the user's edits
    // included.
    FileMap expected = oldState();
    expected[".vimo-update-error.txt"] =
        "Update failed: The installation was interrupted.\nThe previous version was retained.\n";
    EXPECT_EQ(installed(), expected);
    EXPECT_FALSE(fs::exists(app() / "lib"));
    EXPECT_FALSE(fs::exists(work())) << "a restored work directory is removed";

    fs::remove(app() / ".vimo-update-error.txt");
    // A second start finds nothing left to undo and writes no new report.
    result = recoverInterruptedUpdate(app(), true);
    EXPECT_FALSE(result.found);
    EXPECT_FALSE(fs::exists(app() / ".vimo-update-error.txt"));
}

// A work directory without a journal, as the helper's final clean-up leaves
// it when cut short after the journal went (the old files of a finished
// installation still in "backup"), goes at the next start unless an update
// holds the lock or another copy of the program runs from the folder (it may
// be handing an update over, between its release of the lock and the
// helper's taking it).
TEST_F(Installation, WorkDirectoryWithoutJournalGoesWhenNothingHoldsIt)
{
    writeText(work() / "backup/docs/dropped.md", "dropped");
    writeText(work() / "ready", "ready\n");
    // The program has to be a real executable, because a copy of it is started below. copy_file
    // refuses an existing target, so the text file is removed first.
    fs::remove(app() / "VimoCorvisio");
    fs::copy_file(UPDATE_TEST_CHILD, app() / "VimoCorvisio");
    const FileMap before = installed();
    {
        // The block ends the lock's life, so the recoveries after it find the folder free.
        UpdateLock lock;
        std::string error;
        ASSERT_TRUE(acquireUpdateLock(lock, app(), error)) << error;
        recoverInterruptedUpdate(app(), true);
        EXPECT_TRUE(fs::exists(work() / "backup/docs/dropped.md")) << "held by an update";
    }
    // Sleeps far longer than the test needs and is ended by hand below.
    const pid_t other = startProgram(app() / "VimoCorvisio", {"sleep", "20000"});
    // startProgram returns right after the fork, when the child may not yet run the program. Waits
    // until it is seen as another instance, for up to 1000 rounds of 5 ms, about five seconds.
    for (int round = 0; round < 1000 && !isOtherInstanceRunning(app(), true, 0); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    recoverInterruptedUpdate(app(), true);
    EXPECT_TRUE(fs::exists(work() / "backup/docs/dropped.md")) << "another copy runs";
    ::kill(other, SIGKILL);
    // Waiting also reaps the child, so no trace of the process is left when recovery looks again.
    EXPECT_EQ(waitForExit(other), -9);

    const InterruptedUpdateRecovery result = recoverInterruptedUpdate(app(), true);
    EXPECT_FALSE(result.found);
    EXPECT_FALSE(fs::exists(work()));
    EXPECT_EQ(installed(), before);
    EXPECT_FALSE(fs::exists(app() / ".vimo-update-error.txt"));
}

// An installation cut short after README.md was replaced and docs/x.md was
// moved aside, as the journal says below its first lines.
class DamagedJournal : public Installation {
protected:
    void SetUp() override
    {
        // The base creates the folders and the staged package that the lines below add to. No
        // journal is written here: each test puts in its own.
        Installation::SetUp();
        writeText(app() / "README.md", "old readme");
        writeText(app() / "docs/x.md", "old x");
        writeText(work() / "package/README.md", "new readme");
        writeText(work() / "job.txt", "VIMO-UPDATE-1\nlinux\n1\n0\n0\n0\n");
        fs::create_directories(work() / "backup/docs");
        ASSERT_TRUE(linkFile(app() / "README.md", work() / "backup/README.md"));
        // README.md is now the new one with its old text in the backup, while docs/x.md below is
        // moved aside and has no replacement. Half of the update shows in the folder, so a wrong
        // guess about the moves would lose a file.
        fs::rename(work() / "package/README.md", app() / "README.md");
        fs::rename(app() / "docs/x.md", work() / "backup/docs/x.md");
    }

    // Everything but the lock and the reports.
    FileMap everything() const
    {
        // Unlike installed(), this includes the work directory with its journal and backups. The
        // reports are left out because recovery writes them.
        return readFiles(app(), {".vimo-update.lock", ".vimo-update-error.txt", kTestWorkName + "/recovery-error.txt"});
    }

    // Two starts: each keeps every file and says the update could not be undone.
    void expectEverythingKept()
    {
        const FileMap before = everything();
        // The second round starts with the report of the first in place and has to come to the
        // same result.
        for (int start = 0; start < 2; ++start) {
            const InterruptedUpdateRecovery result = recoverInterruptedUpdate(app(), true);
            EXPECT_TRUE(result.found);
            EXPECT_FALSE(result.complete);
            EXPECT_FALSE(result.filesMoved);
            // Both the error and the report have to name this folder, since the old files can be
            // found nowhere else.
            const std::string backups = (work() / "backup").string();
            EXPECT_NE(result.error.find("could not be undone"), std::string::npos) << result.error;
            EXPECT_NE(result.error.find(backups), std::string::npos) << result.error;
            EXPECT_EQ(everything(), before);
            EXPECT_EQ(readText(app() / "README.md"), "new readme");
            EXPECT_EQ(readText(work() / "backup/docs/x.md"), "old x");
            const std::string report = readText(app() / ".vimo-update-error.txt");
            // The usual closing sentence would be false here: README.md is new and docs/x.md is
            // missing.
            EXPECT_EQ(report.find("The previous version was retained"), std::string::npos) << report;
            EXPECT_NE(report.find("could not be undone"), std::string::npos) << report;
            EXPECT_NE(report.find(backups), std::string::npos) << report;
            EXPECT_NE(report.find("Do not remove the recovery directory."), std::string::npos) << report;
        }
    }

    // A tree apart from the application folder, for a journal that is reached through a link.
    TempTree m_outside;
};

// A journal recovery cannot read says nothing about which files moved: the
// journal, the work directory and every backup stay as they are, and the
// report says so.
TEST_F(DamagedJournal, UnreadableJournalKeepsTheRecoveryFiles)
{
    // These two lines are whole and true in each case, yet recovery must not act on them: undoing
    // README.md alone would leave docs/x.md out of account.
    const std::string moves = "backup \"README.md\"\ninstall \"README.md\"\n";
    const std::string overLongLine = "backup \"" + std::string(QuotedTextReader::kItemLimit + 1, 'x') + "\"\n";
    // In the first case the line without its closing quote still ends in a line feed, so it is
    // damaged and not torn, and the lines around it cannot be relied on.
    const std::string cases[] = {
        moves + "backup \"docs/x.md\nbackup \"docs/x.md\"\n", // a closing quote lost
        moves + "backup \"docs/x.md\"\n" + std::string(17000000, 'x') + "\n",
        moves + overLongLine + "backup \"docs/x.md\"\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        writeText(work() / "journal.txt", text);
        expectEverythingKept();
        // Removed so that the next case is judged by a report of its own.
        fs::remove(app() / ".vimo-update-error.txt");
    }
}

// A journal that is no regular file is no journal the installer wrote.
TEST_F(DamagedJournal, JournalThatIsALinkKeepsTheRecoveryFiles)
{
    // The text is a proper journal of exactly the moves made in SetUp, so the link is the one
    // reason left to refuse it.
    writeText(m_outside / "journal.txt", "backup \"README.md\"\ninstall \"README.md\"\nbackup \"docs/x.md\"\n");
    fs::create_symlink(m_outside / "journal.txt", work() / "journal.txt");
    expectEverythingKept();
}

// Whatever lies before it, a last line "complete" says the new release is in
// place: the work directory goes, as after any finished installation, and no
// file moves.
TEST_F(DamagedJournal, CompleteJournalIsCleanedUpWhateverLiesBeforeIt)
{
    // The damage is that of the first unreadable case above; the last line alone turns the result
    // from keeping everything into cleaning up.
    writeText(work() / "journal.txt",
              "backup \"README.md\"\ninstall \"README.md\"\nbackup \"docs/x.md\nbackup \"docs/x.md\"\ncomplete\n");
    // Taken without docs/x.md, which is in the backup at this point. The file must not come back,
    // as the finished release is the one that counts.
    const FileMap installedBefore = installed();
    const InterruptedUpdateRecovery result = recoverInterruptedUpdate(app(), true);
    EXPECT_FALSE(result.found);
    EXPECT_FALSE(result.filesMoved);
    EXPECT_EQ(installed(), installedBefore);
    EXPECT_EQ(readText(app() / "README.md"), "new readme");
    EXPECT_FALSE(fs::exists(work()));
    EXPECT_FALSE(fs::exists(app() / ".vimo-update-error.txt"));
}

} // namespace
