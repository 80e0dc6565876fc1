/*
 * Checks where the folders of a data directory lie, which changes to them are accepted and what
 * then reaches settings.ini, working on real files in temporary directories. A test usually seeds
 * keys with store(), lets DataDirectories read or change the layout, and compares the resolved
 * paths with the raw keys that storedValue() returns. A layout stays in memory once applied, so
 * the seeds have to be written before the first lookup in a directory. Giving a test its own
 * QTemporaryDir keeps the remembered layouts of different tests apart. The last test covers the
 * path resolution that follows links.
 */
#include "app/data_directories.h"

#include "platform/executable_path.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// This is the folder of the running test binary, so the shipped folders are expected beside the
// tests. The assertions compare paths and don't need those folders to exist.
QString programFolder()
{
    return QString::fromStdString(vc::platform::executableDirectory());
}

QString settingsPath(const QString& data)
{
    return QDir(data).filePath(QStringLiteral("settings.ini"));
}

// Reads through QSettings and not through DataDirectories, so the result shows what was stored and
// not what the layout in memory says. A missing key gives an invalid QVariant.
QVariant storedValue(const QString& data, const QString& key)
{
    return QSettings(settingsPath(data), QSettings::IniFormat).value(key);
}

void store(const QString& data, const QString& key, const QString& value)
{
    // The destructor of this local object writes the pending value out, so the file is complete
    // when store() returns.
    QSettings settings(settingsPath(data), QSettings::IniFormat);
    settings.setValue(key, value);
}

// Makes a one-byte regular file, which then blocks any attempt to create a folder at or below the
// same path.
bool writeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

TEST(DataDirectoriesLayout, DefaultsLieInTheDataDirectoryOrBesideTheProgram)
{
    QTemporaryDir data;
    const FolderLayout layout = DataDirectories::loadLayout(data.path());
    QStringList names = DataDirectories::folderNames();
    // The layout lists its keys in ascending order and the comparison depends on order, so the
    // names have to be sorted first.
    names.sort();
    EXPECT_EQ(layout.keys(), names);
    EXPECT_EQ(names.size(), 12);
    EXPECT_EQ(layout.value(QStringLiteral("saves")), QStringLiteral("saves"));
    EXPECT_EQ(
        DataDirectories::folderPath(data.path(), QStringLiteral("saves")), data.filePath(QStringLiteral("saves")));
    // The shipped folders belong beside the program, yet the layout holds them as paths relative
    // to the data directory, which climb out of it with "..". Both the resolved place and the
    // relative spelling are checked.
    for (const char* shipped : {"shaders", "scripts", "pico-zones"}) {
        const QString name = QString::fromLatin1(shipped);
        EXPECT_EQ(DataDirectories::folderPath(data.path(), name), QDir(programFolder()).filePath(name));
        EXPECT_TRUE(QDir::isRelativePath(layout.value(name))) << shipped;
    }
    // A name outside the twelve maps to a folder of the data directory.
    EXPECT_EQ(
        DataDirectories::folderPath(data.path(), QStringLiteral("netplay")), data.filePath(QStringLiteral("netplay")));
}

TEST(DataDirectoriesLayout, DefaultDataDirectoryBesideTheProgramReachesShippedFoldersThroughItsParent)
{
    // With the data directory at <program>/data, one step up is the program folder, so the default
    // for shaders is exactly "../shaders".
    const QString data = QDir(programFolder()).filePath(QStringLiteral("data"));
    EXPECT_EQ(DataDirectories::defaultFolder(data, QStringLiteral("shaders")), QStringLiteral("../shaders"));
    EXPECT_EQ(DataDirectories::defaultFolderPath(data, QStringLiteral("pico-zones")),
        QDir(programFolder()).filePath(QStringLiteral("pico-zones")));
}

TEST(DataDirectoriesLayout, AbsoluteKeyWinsOverRelativeKey)
{
    QTemporaryDir data;
    QTemporaryDir elsewhere;
    // Absolute folders have their own key group, "folders/windows", which is read on this platform
    // as well. With both keys present for saves, the absolute one decides.
    store(data.path(), QStringLiteral("folders/windows/saves"), elsewhere.path());
    store(data.path(), QStringLiteral("folders/relative/saves"), QStringLiteral("relative/saves"));
    // The ".." tells the two lookups apart: configuredFolder() returns "my/../states2" untouched,
    // while folderPath() reduces it to states2 in the data directory.
    store(data.path(), QStringLiteral("folders/relative/states"), QStringLiteral("my/../states2"));
    EXPECT_EQ(DataDirectories::folderPath(data.path(), QStringLiteral("saves")), elsewhere.path());
    // Stored values are kept as read; paths are cleaned.
    EXPECT_EQ(
        DataDirectories::configuredFolder(data.path(), QStringLiteral("states")), QStringLiteral("my/../states2"));
    EXPECT_EQ(
        DataDirectories::folderPath(data.path(), QStringLiteral("states")), data.filePath(QStringLiteral("states2")));
}

TEST(DataDirectoriesLayout, OlderShaderSettingIsReadOnlyWhenItNamesAnotherExistingFolder)
{
    QTemporaryDir data;
    QTemporaryDir shaders;
    store(data.path(), QStringLiteral("files/shaderDirectory"), shaders.path());
    EXPECT_EQ(DataDirectories::folderPath(data.path(), QStringLiteral("shaders")), shaders.path());

    QTemporaryDir other;
    store(other.path(), QStringLiteral("files/shaderDirectory"),
        DataDirectories::defaultFolderPath(other.path(), QStringLiteral("shaders")));
    // Compares the configured text, because the resolved path would be the same whether or not the
    // older setting was used. Had it been used, the absolute path would appear here instead of the
    // relative default.
    EXPECT_EQ(DataDirectories::configuredFolder(other.path(), QStringLiteral("shaders")),
        DataDirectories::defaultFolder(other.path(), QStringLiteral("shaders")));

    // The directory itself exists but "gone" inside it does not, so the older setting is passed
    // over and the default applies.
    QTemporaryDir missing;
    store(missing.path(), QStringLiteral("files/shaderDirectory"), missing.filePath(QStringLiteral("gone")));
    EXPECT_EQ(DataDirectories::folderPath(missing.path(), QStringLiteral("shaders")),
        DataDirectories::defaultFolderPath(missing.path(), QStringLiteral("shaders")));
}

TEST(DataDirectoriesApply, ChecksCreatesAndStoresEachKindOfFolder)
{
    struct Case {
        const char* name;
        QString folder;
        std::function<QString(const QTemporaryDir&)> text; // what the user typed, given the data directory
        bool accepted;
        QString error; // with %1 for the argument
        // Messages about an invalid path quote the text as typed, while the later refusals quote
        // the full cleaned path, so the expected argument may depend on the data directory.
        std::function<QString(const QTemporaryDir&)> errorArgument;
        // An invalid QVariant means that the key must be absent. Both key fields are compared for
        // accepted rows; a refused row is checked against the seeded "before" instead.
        QVariant relativeKey; // expected afterwards
        QVariant absoluteKey;
    };
    // The data directory is created anew for each row, after the table is built, so the rows hold
    // functions that receive it later. typed() ignores the directory and inData() builds a path
    // inside it.
    const auto typed = [](const QString& value) { return [value](const QTemporaryDir&) { return value; }; };
    const auto inData = [](const QString& relative) {
        return [relative](const QTemporaryDir& data) { return data.filePath(relative); };
    };
    // Static storage lets the captureless lambda in the table use this directory.
    static QTemporaryDir outside;
    // For accepted rows the keys show the storage rules. An empty text removes the seeded relative
    // key, and " my/saves " is stored trimmed as "my/saves". An absolute folder goes to its own
    // key and leaves the relative "before" in place, which is harmless because the absolute key
    // wins. Among the refused rows, "netplay/./downloads/" shows that the path is cleaned before
    // it is compared with the netplay folders.
    const Case cases[] = {
        {"an empty text returns to the default", QStringLiteral("states"), typed(QString()), true, {}, {}, {}, {}},
        {"a relative folder", QStringLiteral("saves"), typed(QStringLiteral(" my/saves ")), true, {}, {},
            QStringLiteral("my/saves"), {}},
        {"an absolute folder", QStringLiteral("saves"),
            [](const QTemporaryDir&) { return outside.filePath(QStringLiteral("s")); }, true, {}, {},
            QStringLiteral("before"), outside.filePath(QStringLiteral("s"))},
        {"a NUL character", QStringLiteral("saves"), typed(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")),
            false, QStringLiteral("Недопустимый путь к папке: %1"),
            typed(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")), {}, {}},
        {"a resource path", QStringLiteral("saves"), typed(QStringLiteral(":/res")), false,
            QStringLiteral("Недопустимый путь к папке: %1"), typed(QStringLiteral(":/res")), {}, {}},
        {"an unknown name", QStringLiteral("roms"), typed(QStringLiteral("roms")), false,
            QStringLiteral("Недопустимый путь к папке: %1"), typed(QStringLiteral("roms")), {}, {}},
        {"a folder under netplay/sessions", QStringLiteral("saves"), typed(QStringLiteral("netplay/sessions/x")), false,
            QStringLiteral("Эта папка используется для временных файлов: %1"),
            inData(QStringLiteral("netplay/sessions/x")), {}, {}},
        {"netplay/downloads itself", QStringLiteral("saves"), typed(QStringLiteral("netplay/./downloads/")), false,
            QStringLiteral("Эта папка используется для временных файлов: %1"),
            inData(QStringLiteral("netplay/downloads")), {}, {}},
        {"another letter case is another folder here", QStringLiteral("saves"),
            typed(QStringLiteral("Netplay/Sessions")), true, {}, {}, QStringLiteral("Netplay/Sessions"), {}},
        {"a file in the way", QStringLiteral("saves"), typed(QStringLiteral("file/saves")), false,
            QStringLiteral("Не удалось создать папку: %1"), inData(QStringLiteral("file/saves")), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        // Stands in the way of the row that asks for "file/saves".
        ASSERT_TRUE(writeFile(data.filePath(QStringLiteral("file"))));
        // The seed makes a refused change visible: if anything had been stored or removed,
        // "before" would be gone.
        store(data.path(), QStringLiteral("folders/relative/") + c.folder, QStringLiteral("before"));
        // Loads "before" into memory ahead of the change, so the last check below can tell whether
        // a refusal touched the remembered layout.
        DataDirectories::loadLayout(data.path());

        // Success has to clear both outputs, which strings that started empty could not show.
        QString error = QStringLiteral("stale");
        QString failedName = QStringLiteral("stale");
        const bool applied = DataDirectories::applyLayout(data.path(), {{c.folder, c.text(data)}}, &error, &failedName);
        EXPECT_EQ(applied, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(error.isEmpty());
            EXPECT_TRUE(failedName.isEmpty());
            EXPECT_EQ(storedValue(data.path(), QStringLiteral("folders/relative/") + c.folder), c.relativeKey);
            EXPECT_EQ(storedValue(data.path(), QStringLiteral("folders/windows/") + c.folder), c.absoluteKey);
            // Applying a layout also creates the folder, the default one included when the text
            // was empty.
            const QString path = DataDirectories::folderPath(data.path(), c.folder);
            EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
        } else {
            EXPECT_EQ(error, c.error.arg(c.errorArgument(data)));
            EXPECT_EQ(failedName, c.folder);
            // Nothing was stored and the cached layout is unchanged.
            EXPECT_EQ(storedValue(data.path(), QStringLiteral("folders/relative/") + c.folder),
                QVariant(QStringLiteral("before")));
            // "roms" is not a known folder name, so the value seeded under it is ignored and the
            // name itself comes back as the folder.
            EXPECT_EQ(DataDirectories::configuredFolder(data.path(), c.folder),
                c.folder == QLatin1String("roms") ? QStringLiteral("roms") : QStringLiteral("before"));
        }
    }
}

TEST(DataDirectoriesApply, LinkIntoANetplayFolderIsRefused)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("netplay/downloads"))));
    // The typed path "innocent/m" does not mention netplay and does not exist yet. It can be
    // refused only by resolving the link in its existing part, and the message still names the
    // path through the link.
    ASSERT_TRUE(
        QFile::link(data.filePath(QStringLiteral("netplay/downloads")), data.filePath(QStringLiteral("innocent"))));
    QString error;
    EXPECT_FALSE(
        DataDirectories::applyLayout(data.path(), {{QStringLiteral("movies"), QStringLiteral("innocent/m")}}, &error));
    EXPECT_EQ(error, QStringLiteral("Эта папка используется для временных файлов: %1")
                         .arg(data.filePath(QStringLiteral("innocent/m"))));
}

TEST(DataDirectoriesApply, FirstFailureStopsAndNothingIsStored)
{
    QTemporaryDir data;
    QString error;
    QString failedName;
    // The entries are handled in key order, so bios is accepted and its folder "b" made before the
    // resource path given for saves stops the run.
    const FolderLayout changes {
        {QStringLiteral("bios"), QStringLiteral("b")}, {QStringLiteral("saves"), QStringLiteral(":/x")}};
    EXPECT_FALSE(DataDirectories::applyLayout(data.path(), changes, &error, &failedName));
    EXPECT_EQ(failedName, QStringLiteral("saves"));
    // The folder made for the earlier entry stays; the settings are untouched.
    EXPECT_TRUE(QFileInfo(data.filePath(QStringLiteral("b"))).isDir());
    // No settings file existed before, so its absence shows that the accepted bios entry was not
    // stored either.
    EXPECT_FALSE(QFile::exists(settingsPath(data.path())));
}

TEST(DataDirectoriesApply, EmptyChangesSucceedWithoutWriting)
{
    QTemporaryDir data;
    QString error = QStringLiteral("stale");
    EXPECT_TRUE(DataDirectories::applyLayout(data.path(), {}, &error));
    EXPECT_TRUE(error.isEmpty());
    // Not even an empty settings file may appear when there is nothing to change.
    EXPECT_FALSE(QFile::exists(settingsPath(data.path())));
}

TEST(DataDirectoriesApply, StoringAShadersFolderDropsTheOlderSetting)
{
    QTemporaryDir data;
    QTemporaryDir legacy;
    store(data.path(), QStringLiteral("files/shaderDirectory"), legacy.path());
    QString error;
    // An empty text asks for the default. The older key has to go as well, since it names another
    // existing folder and would otherwise win again at the next load.
    ASSERT_TRUE(DataDirectories::applyLayout(data.path(), {{QStringLiteral("shaders"), QString()}}, &error))
        << error.toStdString();
    EXPECT_FALSE(storedValue(data.path(), QStringLiteral("files/shaderDirectory")).isValid());
    EXPECT_EQ(DataDirectories::folderPath(data.path(), QStringLiteral("shaders")),
        DataDirectories::defaultFolderPath(data.path(), QStringLiteral("shaders")));
}

TEST(DataDirectoriesApply, UnwritableSettingsFileIsReported)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(settingsPath(data.path()))); // a folder where the file belongs
    QString error;
    QString failedName = QStringLiteral("stale");
    EXPECT_FALSE(DataDirectories::applyLayout(
        data.path(), {{QStringLiteral("saves"), QStringLiteral("s")}}, &error, &failedName));
    EXPECT_EQ(error, QStringLiteral("Не удалось сохранить настройки папок: %1").arg(settingsPath(data.path())));
    // The failure concerns the settings file and no single folder, so the stale name is cleared
    // and not replaced.
    EXPECT_TRUE(failedName.isEmpty());
}

TEST(DataDirectoriesCache, AnotherThreadSeesTheNewLayoutWithoutReadingTheFile)
{
    QTemporaryDir data;
    // This lookup brings the default layout into memory, so applyLayout() must replace a
    // remembered layout and not just fill an empty place.
    EXPECT_EQ(
        DataDirectories::folderPath(data.path(), QStringLiteral("saves")), data.filePath(QStringLiteral("saves")));
    QString error;
    ASSERT_TRUE(
        DataDirectories::applyLayout(data.path(), {{QStringLiteral("saves"), QStringLiteral("elsewhere")}}, &error));
    // With the file gone, "elsewhere" can come only from memory.
    ASSERT_TRUE(QFile::remove(settingsPath(data.path())));

    QString seen;
    std::thread reader([&] { seen = DataDirectories::folderPath(data.path(), QStringLiteral("saves")); });
    // Joining first makes it sound to read the string the other thread wrote. A layout remembered
    // per thread would have given the reader the default, "saves".
    reader.join();
    EXPECT_EQ(seen, data.filePath(QStringLiteral("elsewhere")));
}

TEST(DataDirectoriesCache, ResolvedFoldersAreAPrivateCopy)
{
    QTemporaryDir data;
    FolderLayout resolved = DataDirectories::resolvedFolders(data.path());
    EXPECT_EQ(resolved.value(QStringLiteral("cheats")), data.filePath(QStringLiteral("cheats")));
    // Writes into the returned map; the lookup below would show "/changed" if the map shared its
    // contents with the remembered layout.
    resolved[QStringLiteral("cheats")] = QStringLiteral("/changed");
    EXPECT_EQ(DataDirectories::configuredFolder(data.path(), QStringLiteral("cheats")), QStringLiteral("cheats"));
}

TEST(CanonicalPath, ResolvesTheExistingPartAndKeepsTheMissingTail)
{
    QTemporaryDir root;
    // The temporary folder may itself be reached through a link, so the expected paths start from
    // its canonical form.
    const QString real = QFileInfo(root.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("real")), root.filePath(QStringLiteral("link"))));
    // Only "link" exists here: it is replaced by its target "real", and the missing "a/b" is
    // appended unchanged.
    EXPECT_EQ(DataDirectories::resolveCanonicalPath(root.filePath(QStringLiteral("link/a/b"))),
        real + QStringLiteral("/real/a/b"));
    EXPECT_EQ(
        DataDirectories::resolveCanonicalPath(root.filePath(QStringLiteral("link"))), real + QStringLiteral("/real"));
}

} // namespace
