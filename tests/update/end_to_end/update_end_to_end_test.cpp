// The built program and helper in a temporary installation, a release site
// on the loopback interface and a user at the keyboard of an X server:
// "Проверить обновления…", then "Скачать и установить"; the program closes,
// the helper installs the new release, starts its run.sh (which records its
// arguments) and removes the work directory.
#include "tests/update/core/archive_writer.h"
#include "tests/update/core/release_tree.h"
#include "tests/update/release_site.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

// Last: Xlib defines names that Qt and GoogleTest also use.
#include "tests/update/end_to_end/x_keyboard.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, which is why the test asserts that the
// program, helper and core are not empty before it builds releases from them.
std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256Hex(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// run.sh of a release: appends its release name and arguments to the marker.
std::string launcherFor(const std::string& release, const fs::path& marker)
{
    // printf repeats its format for each argument, so the release name and each argument get a
    // line of their own. Appending keeps the lines of earlier starts, so a start of the old
    // launcher would show in the marker as well. The marker's path stands in single quotes and
    // must not contain one.
    return "#!/bin/sh\nprintf '%s\\n' \"" + release + "\" \"$@\" >> '" + marker.string() + "'\n";
}

// The manifest is built from the map before its own entry is added, so it does not list itself. A
// comma precedes an entry once the text is longer than the opening brace. Paths go in unescaped
// and must hold no quotes or backslashes.
FileMap withManifest(FileMap files)
{
    std::string json = "{";
    for (const auto& [path, text] : files)
        json += (json.size() > 1 ? ",\"" : "\"") + path + "\":\"" + sha256Hex(text) + "\"";
    files["vimo-package.json"] = json + "}";
    return files;
}

// Sets mode 0755 on the three files that are run. The old release is written straight to disk and
// needs this; the new one carries its modes in the archive.
void makeExecutable(const fs::path& root, const FileMap& files)
{
    for (const auto& [path, text] : files) {
        if (path == "VimoCorvisio" || path == "VimoCorvisioUpdater" || path == "run.sh")
            fs::permissions(root / path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                             | fs::perms::others_read | fs::perms::others_exec);
    }
}

std::vector<fs::path> workDirs(const fs::path& appDir)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(appDir)) {
        const std::string name = entry.path().filename().string();
        // The hyphen at the end of the prefix leaves out .vimo-update.lock, and the directory test
        // leaves out .vimo-update-error.txt, which does begin with the prefix.
        if (name.rfind(".vimo-update-", 0) == 0 && entry.is_directory())
            found.push_back(entry.path());
    }
    return found;
}

bool captureRoot(const QString& path)
{
    return QProcess::execute(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent"),
                                                     QStringLiteral("-out"), path})
        == 0;
}

TEST(UpdateEndToEnd, MenuCheckInstallsTheNewReleaseAndRestarts)
{
    XKeyboard keyboard;
    ASSERT_TRUE(keyboard.usable()) << "needs an X server with XTest";
    QTemporaryDir root;
    // The path is made canonical because it is later compared as text with the one the restarted
    // launcher records.
    const fs::path base = fs::canonical(root.path().toStdString());
    const fs::path appDir = base / "Vimo Corvisio";
    const fs::path dataDir = base / "data";
    const fs::path marker = base / "run-marker.txt";
    fs::create_directories(appDir);
    fs::create_directories(dataDir);

    const std::string program = fileText(VC_BIN_DIR "/VimoCorvisio");
    const std::string helper = fileText(VC_BIN_DIR "/VimoCorvisioUpdater");
    const std::string core = fileText(VC_CORE_DIR "/vcstandin_libretro.so");
    ASSERT_FALSE(program.empty() || helper.empty() || core.empty());
    // The two releases differ so that each kind of change shows: docs/retired.md must go,
    // docs/new.md must appear, and the program and run.sh must be replaced. The new run.sh just
    // records its arguments, so the program is not started a second time.
    const FileMap oldRelease = withManifest({{"VimoCorvisio", program},
                                             {"VimoCorvisioUpdater", helper},
                                             {"run.sh", launcherFor("old", marker)},
                                             {"cores/genesis_plus_gx_libretro.so", core},
                                             {"docs/retired.md", "dropped by the new release"}});
    const FileMap newRelease = withManifest({{"VimoCorvisio", program + "new release"},
                                             {"VimoCorvisioUpdater", helper},
                                             {"run.sh", launcherFor("new", marker)},
                                             {"cores/genesis_plus_gx_libretro.so", core},
                                             {"docs/new.md", "new"}});
    writeFiles(appDir, oldRelease);
    makeExecutable(appDir, oldRelease);

    std::vector<ArchiveItem> items;
    // Files at the top level get 0755 except the manifest, the rest 0644: run.sh becomes
    // executable, docs/new.md does not.
    for (const auto& [path, text] : newRelease)
        items.emplace_back("VimoCorvisio-2.0.0/" + path, text, path.find('/') == std::string::npos && path != "vimo-package.json" ? 0755 : 0644);
    const fs::path archivePath = base / "release.tar.gz";
    ASSERT_TRUE(writeArchive(archivePath, ArchiveFormat::TarGz, items));
    const QByteArray archive = QByteArray::fromStdString(fileText(archivePath));

    ReleaseSite site;
    TestSigningKey key;
    site.publish(QStringLiteral("v2.0.0"), archive, key);
    {
        // The inner scope ends the life of the settings object, which writes settings.ini before
        // the program is started and reads it.
        QSettings settings(QString::fromStdString((dataDir / "settings.ini").string()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("updates/server"), site.root());
        settings.setValue(QStringLiteral("updates/publicKey"), key.publicKeyHex());
        // With the startup check off, a request at the site shows that the menu entry worked.
        settings.setValue(QStringLiteral("updates/checkOnStartup"), false);
    }

    QProcess running;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice such as offscreen would keep the window away from the X server,
    // and the key presses would reach nothing.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Matters to a build with AddressSanitizer: a leak report at exit would change the exit code,
    // which is expected to be 0.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("intercept_tls_get_addr=0:detect_leaks=0"));
    running.setProcessEnvironment(environment);
    running.setWorkingDirectory(QString::fromStdString(base.string()));
    running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The data folder is given relative to the working directory, so that the restart has to turn
    // it into an absolute path.
    running.start(QString::fromStdString((appDir / "VimoCorvisio").string()), {QStringLiteral("--data"), QStringLiteral("data")});
    ASSERT_TRUE(running.waitForStarted(10000));
    QTest::qWait(2500); // the window is shown and has the focus

    // The window lies at the screen's corner without a window manager: a click
    // opens the first menu, Left wraps to "Справка", Home marks its first
    // entry, Return takes it.
    keyboard.click(20, 9);
    keyboard.tap(XK_Left);
    keyboard.tap(XK_Home);
    keyboard.tap(XK_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.hits(site.path(QStringLiteral("download/v2.0.0/update.json.sig"))) > 0; },
                                10000))
        << "the check did not run";
    // The hit is counted when the signature is requested, before the program has checked it and
    // shown the release. A Return sent too early would miss the button.
    QTest::qWait(1500);
    EXPECT_TRUE(captureRoot(QString::fromStdString((base / "release-shown.xwd").string())));
    keyboard.tap(XK_Return); // the default button: "Скачать и установить"
    QElapsedTimer clock;
    clock.start();

    // qWaitFor keeps the event loop running, which QProcess needs to notice that the program has
    // ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.state() == QProcess::NotRunning; }, 30000))
        << "the program did not close for the update";
    EXPECT_EQ(running.exitCode(), 0);
    const qint64 closedMs = clock.elapsed();
    // The marker and the removal of the work directory come from different processes and may
    // happen in either order, so both are awaited together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker) && workDirs(appDir).empty(); }, 30000))
        << "no restart or the work directory remains";
    std::fprintf(stderr, "install to program exit %lld ms, to run.sh and clean-up %lld ms\n",
                 static_cast<long long>(closedMs), static_cast<long long>(clock.elapsed()));
    // One block that begins with "new" proves a single start, by the new launcher, with "data"
    // expanded to its full path.
    EXPECT_EQ(fileText(marker), "new\n--data\n" + (base / "data").string() + "\n");
    // Compares the whole tree apart from the lock file, so a leftover docs/retired.md or a missing
    // docs/new.md fails here.
    EXPECT_EQ(readFiles(appDir, {".vimo-update.lock"}), newRelease);
    EXPECT_FALSE(fs::exists(appDir / ".vimo-update-error.txt"));
}

} // namespace
