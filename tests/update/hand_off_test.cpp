// The hand-off in a temporary installation with stand-in helpers written as
// shell scripts: what it leaves for the helper, and every way it fails.
#include "update/update_hand_off.h"

#include "core/archive_writer.h"
#include "core/release_tree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string sha256Hex(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// The helper stand-in: --apply records its arguments and working folder,
// then behaves as told; --cleanup notes the cancel file and removes the work
// directory.
std::string helperScript(const std::string& behaviour)
{
    // The script takes the work directory as its second argument and, for --cleanup, a process id
    // as its third. It runs in the application folder, so its records land one level up, outside
    // the tree under test. Clean-up waits until that process is gone or a zombie, because kill -0
    // still succeeds on a zombie; field 3 of /proc/<pid>/stat is the state as long as the process
    // name has no spaces. The cancel text is saved before the directory is removed.
    return "#!/bin/sh\n"
           "if [ \"$1\" = --cleanup ]; then\n"
           "  cat \"$2/cancel\" > \"$PWD/../cancel-seen\" 2>/dev/null\n"
           "  while kill -0 \"$3\" 2>/dev/null && [ \"$(cut -d' ' -f3 /proc/$3/stat)\" != Z ]; do sleep 0.02; done\n"
           "  rm -rf \"$2\"; exit 0\n"
           "fi\n"
           "printf '%s\\n' \"$@\" \"$PWD\" > \"$PWD/../helper-args\"\n"
           + behaviour + "\n";
}

// Each test gets an installed release in appDir and a scripted helper, builds a package with
// writePackage and passes it to handOff, which leaves its results in detail and workDirectory.
class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The installation is a subfolder of the temporary directory, so the package and the
        // helper's records lie beside it and do not disturb comparisons of its contents.
        appDir = fs::canonical(root.path().toStdString()) / "app";
        fs::create_directories(appDir);
        installed = {{"VimoCorvisio", "old program"},
                     {"run.sh", "#!/bin/sh\n"},
                     {"cores/genesis_plus_gx_libretro.so", "old core"},
                     {"docs/old.md", "dropped"}};
        installed["vimo-package.json"] = manifestFor(installed);
        writeFiles(appDir, installed);
        // The helper is written after the manifest, so the installed manifest does not list it. By
        // default it reports ready at once.
        setHelper("printf ready > \"$2/ready\"");
    }

    static std::string manifestFor(const FileMap& files)
    {
        std::string json = "{";
        for (const auto& [path, text] : files) {
            // The manifest cannot hold its own digest. The comma depends on the length of the text
            // and not on the position in the map, so a skipped entry leaves no stray comma.
            if (path == "vimo-package.json")
                continue;
            json += (json.size() > 1 ? ",\"" : "\"") + path + "\":\"" + sha256Hex(text) + "\"";
        }
        return json + "}";
    }
    void setHelper(const std::string& behaviour)
    {
        const fs::path helper = appDir / "VimoCorvisioUpdater";
        // Removing the old file first gives the new script a file of its own; a shell still
        // reading the previous one keeps the old text.
        fs::remove(helper);
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is made executable and run.
        std::ofstream(helper, std::ios::binary) << helperScript(behaviour);
        fs::permissions(helper, fs::perms::owner_all);
    }
    // A package of the new release, its manifest changed by edit.
    QString writePackage(const std::function<void(FileMap&)>& editFiles = {})
    {
        // The helper in the package is plain text that could not run. The scripts that answer in
        // these tests come from the installed release.
        FileMap files {{"VimoCorvisio", "new program"},
                       {"VimoCorvisioUpdater", "new helper"},
                       {"run.sh", "#!/bin/sh\n# new\n"},
                       {"cores/genesis_plus_gx_libretro.so", "new core"}};
        // The digests are taken before editFiles runs, so an edit leaves the manifest behind: a
        // byte added to run.sh gives a checksum mismatch, and an added file is not listed.
        files["vimo-package.json"] = manifestFor(files);
        if (editFiles)
            editFiles(files);
        std::vector<ArchiveItem> items;
        for (const auto& [path, text] : files)
            items.emplace_back("VimoCorvisio-2.0.0/" + path, text, 0644);
        const QString path = root.filePath(QStringLiteral("package.tar.gz"));
        EXPECT_TRUE(writeArchive(path.toStdString(), ArchiveFormat::TarGz, items));
        return path;
    }
    std::vector<fs::path> workDirs() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(appDir)) {
            if (entry.path().filename().string().rfind(".vimo-update-", 0) == 0
                && entry.path().filename() != ".vimo-update.lock")
                found.push_back(entry.path());
        }
        return found;
    }
    bool handOff(const QString& archive, const HandOffLimits& limits = {})
    {
        // detail and workDirectory are filled in by the call and are members, so tests read them
        // afterwards.
        return handOffUpdate(archive, detail, workDirectory, appDir, limits);
    }
    std::string readText(const fs::path& path) const
    {
        // A missing file reads as empty text, so comparing with the expected text also proves that
        // the file exists.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir root;
    fs::path appDir;
    FileMap installed;
    QString detail;
    QString workDirectory;
};

TEST_F(HandOffTest, ReadyHelperGetsAProvenPackageAndAPlan)
{
    const FileMap before = readFiles(appDir);
    ASSERT_TRUE(handOff(writePackage())) << detail.toStdString();
    const fs::path work = workDirectory.toStdString();
    ASSERT_EQ(workDirs(), std::vector<fs::path> {work});
    // The exact comparison means that group and others have no access to the work directory at
    // all.
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_regular_file(work / "helper" / "VimoCorvisioUpdater"));
    EXPECT_EQ(readText(work / "package" / "VimoCorvisio"), "new program");
    // The last recorded line is the script's working folder, which shows that the helper is
    // started in the application folder.
    EXPECT_EQ(readText(root.filePath(QStringLiteral("helper-args")).toStdString()),
              "--apply\n" + work.string() + "\n" + appDir.string() + "\n");

    vc::update::UpdatePlan plan;
    std::string error;
    ASSERT_TRUE(vc::update::readUpdatePlan(work, plan, error)) << error;
    // handOffUpdate runs inside the test, so the process named in the plan is the test itself.
    EXPECT_EQ(plan.applicationPid, std::uint64_t(::getpid()));
    // docs/old.md is in the installed manifest, unchanged on disk and absent from the package,
    // which makes it a file to retire.
    EXPECT_EQ(plan.retireFiles, std::vector<std::string> {"docs/old.md"});
    // Four files of the package and its manifest.
    EXPECT_EQ(plan.installFiles.size(), 5u);
    EXPECT_EQ(readFiles(appDir, {work.filename().string(), ".vimo-update.lock"}), before) << "nothing installed yet";
}

TEST_F(HandOffTest, HelperThatReportsAnErrorIsCleanedUp)
{
    // The text the helper writes to prepare-error.txt must come back word for word as the detail.
    setHelper("printf 'Update cancelled because another Vimo Corvisio instance is running.' > \"$2/prepare-error.txt\"");
    EXPECT_FALSE(handOff(writePackage()));
    EXPECT_EQ(detail, QStringLiteral("Update cancelled because another Vimo Corvisio instance is running."));
    // Another process removes the directory after handOff has returned, so the result is polled
    // for.
    EXPECT_TRUE(QTest::qWaitFor([this] { return workDirs().empty(); }, 5000)) << "the clean-up helper removes it";
}

TEST_F(HandOffTest, SilentHelperIsCancelled)
{
    // This helper does not report ready; it ends when the cancel file appears, so the test also
    // shows that the file is written.
    setHelper("while [ ! -e \"$2/cancel\" ]; do sleep 0.02; done; exit 1");
    HandOffLimits limits;
    limits.readyTimeoutMs = 400;
    EXPECT_FALSE(handOff(writePackage(), limits));
    EXPECT_EQ(detail, QStringLiteral("The update helper did not become ready in time. The application remains open."));
    EXPECT_TRUE(QTest::qWaitFor([this] { return workDirs().empty(); }, 5000));
    // Can be read without a further wait: the clean-up script writes this record before it removes
    // the directory awaited above.
    EXPECT_EQ(readText(root.filePath(QStringLiteral("cancel-seen")).toStdString()), "cancel\n");
}

// Closing the window interrupts the service's thread: a hand-off that has
// not started the helper stops before staging, and one waiting for the
// helper cancels it at once instead of waiting for the ready timeout.
TEST_F(HandOffTest, ClosedWindowCancelsTheHandOff)
{
    setHelper("while [ ! -e \"$2/cancel\" ]; do sleep 0.02; done; exit 1");
    const QString archive = writePackage();
    // Interruption belongs to a QThread, so the hand-off runs in one of its own. handedOver starts
    // as true, so a hand-off that did not run would fail the expectation.
    const auto runInterrupted = [&](int interruptAfterMs, qint64& elapsedMs) {
        bool handedOver = true;
        QThread* thread = QThread::create([&] { handedOver = handOff(archive); });
        QElapsedTimer timer;
        timer.start();
        thread->start();
        QThread::msleep(unsigned(interruptAfterMs));
        // The request has to follow start(), since it has no effect on a thread that is not
        // running.
        thread->requestInterruption();
        // Joining comes before anything else is read: the thread uses handedOver by reference and
        // writes detail.
        thread->wait();
        elapsedMs = timer.elapsed();
        delete thread;
        return handedOver;
    };
    qint64 elapsed = 0;
    EXPECT_FALSE(runInterrupted(0, elapsed));
    EXPECT_EQ(detail, QStringLiteral("The update was cancelled: the window was closed."));
    EXPECT_TRUE(workDirs().empty());
    EXPECT_FALSE(fs::exists(root.filePath(QStringLiteral("helper-args")).toStdString())) << "no helper started";

    // 1500 ms leave time to unpack the package and start the helper, so the interruption meets the
    // wait for ready. The measured time includes these 1500 ms.
    EXPECT_FALSE(runInterrupted(1500, elapsed));
    EXPECT_EQ(detail, QStringLiteral("The update was cancelled: the window was closed."));
    EXPECT_LT(elapsed, 5000) << "not the 10 s ready wait";
    EXPECT_TRUE(fs::exists(root.filePath(QStringLiteral("helper-args")).toStdString()));
    EXPECT_TRUE(QTest::qWaitFor([this] { return workDirs().empty(); }, 5000));
    EXPECT_EQ(readText(root.filePath(QStringLiteral("cancel-seen")).toStdString()), "cancel\n");
}

TEST_F(HandOffTest, RefusedPackagesAndInstallationsLeaveNothing)
{
    // An empty prepare or editPackage means that this side stays as SetUp and writePackage make
    // it.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void(FileMap&)> editPackage;
        std::string expected;
    };
    const Case cases[] = {
        {"changed byte", {}, [](FileMap& f) { f["run.sh"] += "x"; }, "Package checksum mismatch: run.sh"},
        {"no helper in the package", {}, [](FileMap& f) { f.erase("VimoCorvisioUpdater"); },
         "The update is missing its package manifest or portable helper."},
        {"user path", {}, [](FileMap& f) { f["saves/x.srm"] = "x"; },
         "Update attempts to modify an unmanaged/user path: saves/x.srm"},
        {"no installed helper", [this] { fs::remove(appDir / "VimoCorvisioUpdater"); }, {},
         "The portable update helper is missing or unsafe. Install this release manually."},
        {"linked installed helper",
         [this] {
             // The link leads to a working script, so the refusal is due to the link and not to a
             // helper that cannot run.
             fs::rename(appDir / "VimoCorvisioUpdater", appDir / "real-helper");
             fs::create_symlink(appDir / "real-helper", appDir / "VimoCorvisioUpdater");
         },
         {}, "The portable update helper is missing or unsafe. Install this release manually."},
    };
    for (const Case& c : cases) {
        // GoogleTest has already called SetUp once, so the first pass writes the same files again;
        // later passes rebuild the folder removed at the end of the loop.
        SetUp();
        if (c.prepare)
            c.prepare();
        EXPECT_FALSE(handOff(writePackage(c.editPackage))) << c.name;
        EXPECT_EQ(detail.toStdString(), c.expected) << c.name;
        EXPECT_TRUE(workDirs().empty()) << c.name;
        // Without this, the symbolic link or the renamed helper of one case would remain for the
        // next.
        fs::remove_all(appDir);
    }
}

TEST_F(HandOffTest, EarlierWorkDirectoriesBlockOnlyWhenUnfinished)
{
    // One byte more than 4 MiB (4 * 1024 * 1024 = 4194304). The last journal replaces its final 9
    // bytes with "complete" and a line feed, so it keeps this size, ends like a finished one and
    // must still block.
    const std::string big(4194305, 'x');
    const std::pair<std::string, bool> journals[] = {
        {"complete\n", false}, {"begin\nrolled-back\n", false}, {"begin\nmove a\n", true},
        {big.substr(0, big.size() - 9) + "complete\n", true}};
    const fs::path earlier = appDir / ".vimo-update-ffffffffffffffffffffffffffffffff";
    for (const auto& [journal, blocks] : journals) {
        fs::create_directories(earlier);
        std::ofstream(earlier / "journal.txt", std::ios::binary | std::ios::trunc) << journal;
        const bool handed = handOff(writePackage());
        // The size labels the case because one of the journals is too long to print.
        EXPECT_EQ(handed, !blocks) << journal.size();
        if (blocks) {
            EXPECT_EQ(detail.toStdString(),
                      "A previous update was interrupted. Recovery files are preserved in " + earlier.string() + ".");
        }
        // A hand-off that succeeds leaves its work directory behind. It is removed here so that
        // the next round finds just the one under test.
        for (const fs::path& work : workDirs()) {
            if (work != earlier)
                fs::remove_all(work);
        }
    }
    // The directory stays and loses its journal: its mere presence must not block an update.
    fs::remove(earlier / "journal.txt");
    EXPECT_TRUE(handOff(writePackage())) << "no journal: " << detail.toStdString();
}

TEST(RestartArguments, OptionsAndLimits)
{
    const std::string here = QDir::currentPath().toStdString();
    // Relative paths become absolute, since the restarted program may have another working folder;
    // "--core=value" is split in two, and the option outside the known set is dropped.
    EXPECT_EQ(collectRestartArguments({QStringLiteral("--data"), QStringLiteral("./d"), QStringLiteral("--fullscreen"),
                                       QStringLiteral("--core=cores/x.so"), QStringLiteral("--verbose")}),
              (std::vector<std::string> {"--data", here + "/d", "--fullscreen", "--core", here + "/cores/x.so"}));
    // An option that ends the list without its value is dropped, and what came before it is kept.
    EXPECT_EQ(collectRestartArguments({QStringLiteral("--fullscreen"), QStringLiteral("--data")}),
              (std::vector<std::string> {"--fullscreen"}));
    // Option names are matched with case: --Data is not --data.
    EXPECT_EQ(collectRestartArguments({QStringLiteral("--Data=/x"), QStringLiteral("--core"), QStringLiteral("/c")}),
              (std::vector<std::string> {"--core", "/c"}));

    QStringList many;
    for (int k = 0; k < 40; ++k)
        many << QStringLiteral("--fullscreen");
    EXPECT_EQ(collectRestartArguments(many).size(), 32u);
    // 31 flags and a pair would make 33, one over the limit of 32. Keeping just "--data" would
    // leave an option without its value.
    many = QStringList(31, QStringLiteral("--fullscreen")) << QStringLiteral("--data=/d");
    EXPECT_EQ(collectRestartArguments(many).size(), 31u) << "a pair that does not fit is dropped whole";
    // The path has 8193 characters. It is dropped together with its option, and the flag after it
    // is still taken.
    const QString longPath = QStringLiteral("/") + QString(8192, QLatin1Char('p'));
    EXPECT_EQ(collectRestartArguments({QStringLiteral("--data"), longPath, QStringLiteral("--fullscreen")}),
              (std::vector<std::string> {"--fullscreen"}));
}

} // namespace
