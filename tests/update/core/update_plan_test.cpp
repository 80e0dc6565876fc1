/*
 * Covers what must hold before an update changes files: the plan in job.txt reads back as written,
 * bad plans and work folders are refused, preflight finds conflicts and low disk space, and the
 * lock admits one process at a time. The fixture's temporary folder acts as the application
 * folder, with a validly named work folder and an empty package inside it. The plan tests go
 * through writeUpdatePlan and readUpdatePlan; the lock tests fork, since the lock has to work
 * between processes.
 */
#include "update/core/install_preflight.h"
#include "update/core/quoted_text.h"
#include "update/core/update_lock.h"
#include "update/core/update_plan.h"

#include "temp_tree.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vc::update;

namespace {

// The fixed prefix and 32 lowercase hexadecimal digits are the form the work folder check accepts.
const std::string kWorkName = ".vimo-update-0123456789abcdef0123456789abcdef";

class PlanFolder : public ::testing::Test {
protected:
    fs::path app() const { return m_tree.root(); }
    fs::path work() const { return m_tree / kWorkName; }

    void SetUp() override { fs::create_directories(work() / "package"); }

    UpdatePlan emptyPlan() const
    {
        UpdatePlan plan;
        plan.applicationDir = app();
        plan.workDir = work();
        plan.applicationPid = 4242;
        return plan;
    }

    // Folds success and failure into one string, so a table row can state either "ok" or the exact
    // error.
    std::string readBack(const std::string& text)
    {
        writeText(work() / "job.txt", text);
        UpdatePlan plan;
        std::string error;
        return readUpdatePlan(work(), plan, error) ? "ok" : error;
    }

    TempTree m_tree;
};

TEST_F(PlanFolder, EmptyPlanIsThreeHeadersAndThreeZeros)
{
    std::string error;
    ASSERT_TRUE(writeUpdatePlan(emptyPlan(), error));
    // After the format name, layout and process number come three list counts, the last for the
    // restart arguments. The folder paths are not in the file: the reader gets applicationDir back
    // from where the work folder lies.
    EXPECT_EQ(readText(work() / "job.txt"), "VIMO-UPDATE-1\nlinux\n4242\n0\n0\n0\n");
    UpdatePlan plan;
    ASSERT_TRUE(readUpdatePlan(work(), plan, error)) << error;
    EXPECT_EQ(plan.applicationDir, app());
    EXPECT_TRUE(plan.linuxLayout);
    EXPECT_EQ(plan.applicationPid, 4242u);
}

TEST_F(PlanFolder, ItemsRoundTripThroughTheQuotedForm)
{
    // Quote and backslash each gain a backslash, so docs/a"b\c.txt grows by two characters besides
    // the surrounding quotes.
    EXPECT_EQ(quotedText("docs/a\"b\\c.txt"), "\"docs/a\\\"b\\\\c.txt\"");
    UpdatePlan plan = emptyPlan();
    // Each of these would be lost or split in a plain list separated by spaces or lines, the empty
    // string above all.
    plan.restartArguments = {"line\nfeed", "quote\" and \\ back", "", "  spaces  ", "заметки"};
    std::string error;
    ASSERT_TRUE(writeUpdatePlan(plan, error));
    UpdatePlan read;
    ASSERT_TRUE(readUpdatePlan(work(), read, error)) << error;
    EXPECT_EQ(read.restartArguments, plan.restartArguments);
}

TEST_F(PlanFolder, InvalidPlans)
{
    const std::string argument = "\"a\"\n";
    std::string arguments33 = "33\n";
    for (int k = 0; k < 33; ++k)
        arguments33 += argument;
    // The 8192 and 8193 byte arguments sit on either side of the length limit.
    const std::string big = "1\n\"" + std::string(8193, 'x') + "\"\n";
    const std::string fits = "1\n\"" + std::string(8192, 'x') + "\"\n";
    struct Case {
        std::string text;
        std::string result;
    };
    // Any white space may separate the fields, as the one-line windows row shows. The "docs/a.md"
    // row is well formed but fails because SetUp leaves the package empty. The oversized file gets
    // the folder message, not the plan one, as its size is refused before its content counts.
    const Case cases[] = {
        {"VIMO-UPDATE-1\nlinux\n1\n0\n0\n" + arguments33, "Invalid update installation plan."},
        {"VIMO-UPDATE-1\nlinux\n1\n0\n0\n" + big, "Invalid update installation plan."},
        {"VIMO-UPDATE-1\nlinux\n1\n0\n0\n" + fits, "ok"},
        {"VIMO-UPDATE-1\nlinux\n0\n0\n0\n0\n", "Invalid update installation plan."},
        {"VIMO-UPDATE-1\nWindows\n1\n0\n0\n0\n", "Invalid update installation plan."},
        {"VIMO-UPDATE-2\nlinux\n1\n0\n0\n0\n", "Invalid update installation plan."},
        {"VIMO-UPDATE-1\nlinux\n-1\n0\n0\n0\n", "Invalid update installation plan."},
        {"VIMO-UPDATE-1\nlinux\n1\n4097\n", "Invalid update installation plan."},
        {"VIMO-UPDATE-1\nlinux\n1\n0\n0\n1\n\"open", "Invalid update installation plan."},
        {"VIMO-UPDATE-1\nlinux\n1\n0\n1\n\"saves/x\"\n0\n", "Invalid update installation plan."},
        {"VIMO-UPDATE-1 windows 1 0 0 0", "ok"},
        {"VIMO-UPDATE-1\nlinux\n1\n1\n\"docs/a.md\"\n0\n0\n", "Staged file is missing."},
        {std::string(kPlanFileLimit + 1, ' '), "Unsafe update work directory or plan."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readBack(c.text), c.result) << c.text.substr(0, 60);
}

TEST_F(PlanFolder, WorkDirectoryNames)
{
    writeText(work() / "job.txt", "x");
    EXPECT_TRUE(isValidUpdateWorkDir(work()));
    // Uppercase digits, then 31 digits, then 33. Each folder gets a plan file, so the name is the
    // sole reason for refusal.
    for (const std::string name : {".vimo-update-0123456789ABCDEF0123456789abcdef",
                                   ".vimo-update-0123456789abcdef0123456789abcde",
                                   ".vimo-update-0123456789abcdef0123456789abcdef0"}) {
        fs::create_directories(app() / name);
        writeText(app() / name / "job.txt", "x");
        EXPECT_FALSE(isValidUpdateWorkDir(app() / name)) << name;
    }
    EXPECT_FALSE(isValidUpdateWorkDir(fs::path(kWorkName)));
    const fs::path folderPlan = app() / ".vimo-update-ffffffffffffffffffffffffffffffff";
    // This makes job.txt itself a folder: the name is valid, but the plan must be a regular file.
    fs::create_directories(folderPlan / "job.txt");
    EXPECT_FALSE(isValidUpdateWorkDir(folderPlan));
}

std::uint64_t spaceJustBelow(const fs::path&) { return kFreeSpaceMinimum - 1; }
std::uint64_t spaceExactly(const fs::path&) { return kFreeSpaceMinimum; }

TEST_F(PlanFolder, FreeSpaceBoundary)
{
    std::string error;
    // The probe replaces the real disk query, and the file list is empty, so the minimum alone
    // decides: one byte less fails and the exact amount passes.
    setAvailableSpaceProbe(spaceJustBelow);
    EXPECT_FALSE(preflightInstall(app(), work() / "package", {}, true, error));
    EXPECT_EQ(error, "Not enough free disk space to finish the update.");
    setAvailableSpaceProbe(spaceExactly);
    error.clear();
    EXPECT_TRUE(preflightInstall(app(), work() / "package", {}, true, error)) << error;
    // The probe is shared by the whole process and would otherwise leak into later tests.
    setAvailableSpaceProbe(nullptr);
}

TEST_F(PlanFolder, PreflightConflicts)
{
    // All of these are staged, so the first two failures come from what already stands in the
    // application folder.
    writeText(work() / "package/docs/a.md", "a");
    writeText(work() / "package/cores/x.so", "x");
    writeText(work() / "package/docs/b.md", "b");
    fs::create_directories(app() / "docs/a.md");
    writeText(app() / "cores", "a file where a folder goes");
    std::string error;
    EXPECT_FALSE(preflightInstall(app(), work() / "package", {"docs/a.md"}, true, error));
    EXPECT_EQ(error, "A package file conflicts with a directory: " + (app() / "docs/a.md").string());
    error.clear();
    EXPECT_FALSE(preflightInstall(app(), work() / "package", {"cores/x.so"}, true, error));
    EXPECT_EQ(error, "A package directory conflicts with a file: " + (app() / "cores").string());
    error.clear();
    // Names that differ just in case count as duplicates, even with the Linux layout asked for.
    EXPECT_FALSE(preflightInstall(app(), work() / "package", {"docs/b.md", "Docs/B.md"}, true, error));
    EXPECT_EQ(error, "Unsafe or duplicate install target.");
}

// A second process tries the lock while this one holds it, then after.
int lockInChild(const fs::path& app)
{
    const pid_t child = fork();
    if (child == 0) {
        UpdateLock lock;
        std::string error;
        const bool acquired = acquireUpdateLock(lock, app, error);
        // _exit keeps the child from going on with the tests or running exit handlers copied from
        // the parent. The code is 0 for acquired, 1 for the expected refusal and 2 for another
        // error.
        _exit(acquired ? 0
                       : error == "Another update is running or the application directory is not writable." ? 1
                                                                                                              : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PlanFolder, LockKeepsOtherProcessesOut)
{
    UpdateLock lock;
    std::string error;
    ASSERT_TRUE(acquireUpdateLock(lock, app(), error)) << error;
    EXPECT_EQ(lockInChild(app()), 1);
    lock.reset();
    EXPECT_EQ(lockInChild(app()), 0);

    // A holder that exits releases it.
    const pid_t holder = fork();
    if (holder == 0) {
        UpdateLock held;
        std::string ignored;
        acquireUpdateLock(held, app(), ignored);
        usleep(300 * 1000);
        // _exit skips the destructor of held, so it is the end of the process that frees the lock.
        _exit(0);
    }
    // By now the holder should have the lock, with about 200 ms of its sleep left for the attempt
    // below.
    usleep(100 * 1000);
    EXPECT_EQ(lockInChild(app()), 1);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(lockInChild(app()), 0);
}

TEST_F(PlanFolder, LockPathThatIsALinkIsRefused)
{
    // The target is an ordinary file, so following the link would have worked; the refusal is due
    // to the link itself.
    writeText(app() / "target", "");
    fs::create_symlink(app() / "target", app() / ".vimo-update.lock");
    UpdateLock lock;
    std::string error;
    EXPECT_FALSE(acquireUpdateLock(lock, app(), error));
    EXPECT_EQ(error, "Unsafe update lock path.");
}

} // namespace
