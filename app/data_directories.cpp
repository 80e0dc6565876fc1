/*
 * Maps a fixed set of folder names to paths kept in settings.ini, where a missing entry means the
 * default. Lookups go through a mutex-guarded cache of one data directory's layout, and
 * resolveFolder() turns the stored text into a full path. applyLayout() checks and creates all
 * changed folders before it writes any setting, then refills the cache from the settings, so a
 * rejected entry leaves both as they were.
 */
#include "app/data_directories.h"

#include "app/text_lookup.h"
#include "platform/executable_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

const QString kAbsoluteKeyPrefix = QStringLiteral("folders/windows/");
const QString kRelativeKeyPrefix = QStringLiteral("folders/relative/");
const QString kLegacyShaderKey = QStringLiteral("files/shaderDirectory");
const QString kShaders = QStringLiteral("shaders");
const QString kSettingsFile = QStringLiteral("settings.ini");

// Linux file systems tell letter case apart, so the reserved netplay folders
// are compared exactly.
constexpr Qt::CaseSensitivity kFileNameCase = Qt::CaseSensitive;

// Holds the layout of the last data directory used; a request for another replaces it. An edit of
// settings.ini by other means is not noticed while the key stays the same.
struct LayoutCache {
    QMutex mutex;
    QString key;
    FolderLayout layout;
};

LayoutCache& cache()
{
    static LayoutCache instance;
    return instance;
}

QString programFolder()
{
    return QFile::decodeName(QByteArray::fromStdString(vc::platform::executableDirectory()));
}

bool shipsWithProgram(const QString& name)
{
    // The defaults of these folders lie beside the program, those of the others in the data
    // directory.
    return name == kShaders || name == QLatin1String("scripts") || name == QLatin1String("pico-zones");
}

bool needsReadAccessOnly(const QString& name)
{
    return name == QLatin1String("bios") || name == QLatin1String("patches") || name == kShaders
           || name == QLatin1String("scripts");
}

QString absoluteDirectory(const QString& dataDirectory)
{
    return QDir(dataDirectory).absolutePath();
}

QString resolveFolder(const QString& root, const QString& folder)
{
    // An absolute folder passes through, a relative one is taken from root: with root
    // "/home/a/data", "../pics" gives "/home/a/pics".
    return QDir::cleanPath(QDir(root).absoluteFilePath(folder));
}

bool sameDirectory(const QString& a, const QString& b)
{
    // Canonical paths see through symbolic links but are empty for a path that does not exist;
    // then the cleaned absolute texts are compared instead.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty())
        return canonicalA == canonicalB;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The older single shaders setting, when it still names a usable folder
// other than the default.
QString legacyShaderFolder(const QSettings& settings, const QString& root)
{
    const QString text = settings.value(kLegacyShaderKey).toString();
    if (text.isEmpty() || QDir::isRelativePath(text) || !QFileInfo(text).isDir())
        return {};
    if (sameDirectory(text, DataDirectories::defaultFolderPath(root, kShaders)))
        return {};
    return text;
}

// Linux form of the typed-text check: absolute "/…" folders are fine;
// NUL characters and resource paths are not.
bool isValidFolderText(const QString& name, const QString& text)
{
    // A name outside folderNames() is refused before any folder is made. Empty text passes, as it
    // stands for the default.
    if (!DataDirectories::folderNames().contains(name))
        return false;
    if (text.contains(QChar(u'\0')))
        return false;
    return !text.startsWith(QLatin1String(":/"));
}

bool isReservedFolder(const QString& root, const QString& target)
{
    // Resolved first, so that a symbolic link leading into a reserved folder is recognised too.
    const QString canonical = DataDirectories::resolveCanonicalPath(target);
    for (const char* reservedName : {"netplay/downloads", "netplay/sessions"}) {
        const QString reserved
            = DataDirectories::resolveCanonicalPath(QDir(root).filePath(QLatin1String(reservedName)));
        // The added slash limits the match to real subfolders: "netplay/downloads/x" is reserved,
        // "netplay/downloads2" is not.
        if (canonical.compare(reserved, kFileNameCase) == 0
            || canonical.startsWith(reserved + QLatin1Char('/'), kFileNameCase))
            return true;
    }
    return false;
}

bool hasRequiredAccess(const QString& name, const QString& target)
{
    const QFileInfo info(target);
    if (!info.isReadable())
        return false;
    return needsReadAccessOnly(name) || info.isWritable();
}

bool fail(QString* error, QString* failedName, const QString& message, const QString& name = {})
{
    // Both outputs are optional. The constant false lets a caller report and return in one
    // statement.
    if (error)
        *error = message;
    if (failedName)
        *failedName = name;
    return false;
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Checks one entry and creates its folder; returns the folder to store.
bool acceptEntry(const QString& root, const QString& name, const QString& typed, QString* folder, QString* error,
    QString* failedName)
{
    const QString text = QDir::fromNativeSeparators(typed.trimmed());
    *folder = text.isEmpty() ? DataDirectories::defaultFolder(root, name) : QDir::cleanPath(text);
    // Only the checks use the full path. The caller gets the folder as typed, so a relative one
    // keeps following the data directory.
    const QString target = resolveFolder(root, *folder);

    if (!isValidFolderText(name, text))
        return fail(error, failedName,
            translateText(QStringLiteral("Недопустимый путь к папке: %1")).arg(nativePath(text)), name);
    if (isReservedFolder(root, target))
        return fail(error, failedName,
            translateText(QStringLiteral("Эта папка используется для временных файлов: %1")).arg(nativePath(target)),
            name);
    // Created only after the text and reserved checks, so a path they refuse leaves no folder
    // behind. The access check has to follow, since a missing folder is neither readable nor
    // writable.
    if (!QDir().mkpath(target))
        return fail(error, failedName,
            translateText(QStringLiteral("Не удалось создать папку: %1")).arg(nativePath(target)), name);
    if (!hasRequiredAccess(name, target))
        return fail(
            error, failedName, translateText(QStringLiteral("Нет доступа к папке: %1")).arg(nativePath(target)), name);
    return true;
}

void storeEntry(QSettings& settings, const QString& root, const QString& name, const QString& folder)
{
    // Any new choice for shaders retires the old key; otherwise readLayout() would bring the old
    // folder back once the default is chosen.
    if (name == kShaders)
        settings.remove(kLegacyShaderKey);
    // A default is stored as the absence of both keys, so it is worked out afresh at each read.
    if (folder == DataDirectories::defaultFolder(root, name)) {
        settings.remove(kAbsoluteKeyPrefix + name);
        settings.remove(kRelativeKeyPrefix + name);
    } else if (QDir::isRelativePath(folder)) {
        // The absolute key must go, because readLayout() prefers it and would hide the relative
        // one.
        settings.remove(kAbsoluteKeyPrefix + name);
        settings.setValue(kRelativeKeyPrefix + name, folder);
    } else {
        // An older relative value may remain; it stays hidden behind this key, and the two
        // branches above overwrite or remove it.
        settings.setValue(kAbsoluteKeyPrefix + name, folder);
    }
}

} // namespace

namespace DataDirectories {

QStringList folderNames()
{
    // Each name serves as settings key and default folder name alike, so renaming one loses the
    // user's stored choice.
    static const QStringList names {
        QStringLiteral("bios"),
        QStringLiteral("cheats"),
        QStringLiteral("movies"),
        QStringLiteral("patches"),
        QStringLiteral("saves"),
        QStringLiteral("screenshots"),
        QStringLiteral("scripts"),
        QStringLiteral("shaders"),
        QStringLiteral("states"),
        QStringLiteral("videos"),
        QStringLiteral("pico-pages"),
        QStringLiteral("pico-zones"),
    };
    return names;
}

QString defaultFolder(const QString& dataDirectory, const QString& name)
{
    if (!shipsWithProgram(name))
        return name;
    // Kept relative to the data directory: with the program in "/opt/v" and data in "/opt/v/data",
    // shaders gives "../shaders".
    return QDir(absoluteDirectory(dataDirectory)).relativeFilePath(QDir(programFolder()).filePath(name));
}

QString defaultFolderPath(const QString& dataDirectory, const QString& name)
{
    return resolveFolder(absoluteDirectory(dataDirectory), defaultFolder(dataDirectory, name));
}

FolderLayout readLayout(const QSettings& settings)
{
    // The root is the folder of the settings file itself, so that file has to lie in the data
    // directory.
    const QString root = QFileInfo(settings.fileName()).absolutePath();
    FolderLayout layout;
    for (const QString& name : folderNames()) {
        // The order is absolute key, relative key, the old key for shaders, then the default; an
        // empty value counts as missing.
        QString value = settings.value(kAbsoluteKeyPrefix + name).toString();
        if (value.isEmpty())
            value = settings.value(kRelativeKeyPrefix + name).toString();
        if (value.isEmpty() && name == kShaders)
            value = legacyShaderFolder(settings, root);
        if (value.isEmpty())
            value = defaultFolder(root, name);
        layout.insert(name, value);
    }
    return layout;
}

FolderLayout loadLayout(const QString& dataDirectory)
{
    const QString key = absoluteDirectory(dataDirectory);
    LayoutCache& cached = cache();
    // Held while the file is read, so threads asking at the same time wait and share one result.
    // The layout is returned by value and stays usable after the unlock.
    const QMutexLocker lock(&cached.mutex);
    if (cached.key != key || cached.layout.isEmpty()) {
        QSettings settings(QDir(key).filePath(kSettingsFile), QSettings::IniFormat);
        cached.layout = readLayout(settings);
        cached.key = key;
    }
    return cached.layout;
}

QString configuredFolder(const QString& dataDirectory, const QString& name)
{
    // An unknown name falls back to itself, which folderPath() resolves to a folder of that name
    // in the data directory.
    return loadLayout(dataDirectory).value(name, name);
}

QString folderPath(const QString& dataDirectory, const QString& name)
{
    return resolveFolder(absoluteDirectory(dataDirectory), configuredFolder(dataDirectory, name));
}

FolderLayout resolvedFolders(const QString& dataDirectory)
{
    const QString root = absoluteDirectory(dataDirectory);
    FolderLayout layout = loadLayout(dataDirectory);
    // Changes only this local copy; the cache keeps the folders in their stored form.
    for (auto entry = layout.begin(); entry != layout.end(); ++entry)
        entry.value() = resolveFolder(root, entry.value());
    return layout;
}

bool applyLayout(const QString& dataDirectory, const FolderLayout& changes, QString* error, QString* failedName)
{
    if (error)
        error->clear();
    if (failedName)
        failedName->clear();
    if (changes.isEmpty())
        return true;

    const QString root = absoluteDirectory(dataDirectory);
    // Entries are collected first, so one refusal returns before any setting is written. Folders
    // already created for earlier entries remain.
    FolderLayout accepted;
    for (auto entry = changes.cbegin(); entry != changes.cend(); ++entry) {
        QString folder;
        if (!acceptEntry(root, entry.key(), entry.value(), &folder, error, failedName))
            return false;
        accepted.insert(entry.key(), folder);
    }

    // Locked over both the write and the refill, so loadLayout() cannot read in between. Nothing
    // called below may use loadLayout() or folderPath(), which would lock the same mutex again.
    LayoutCache& cached = cache();
    const QMutexLocker lock(&cached.mutex);
    QSettings settings(QDir(root).filePath(kSettingsFile), QSettings::IniFormat);
    for (auto entry = accepted.cbegin(); entry != accepted.cend(); ++entry)
        storeEntry(settings, root, entry.key(), entry.value());
    // Writes the file now, since status() can report a write error only afterwards. On failure the
    // cache is left alone and failedName stays empty, as no single entry is to blame.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return fail(error, nullptr,
            translateText(QStringLiteral("Не удалось сохранить настройки папок: %1"))
                .arg(nativePath(settings.fileName())));
    cached.key = root;
    // Read back through the same rules as a fresh load, so the cache also holds the entries that
    // were not changed.
    cached.layout = readLayout(settings);
    return true;
}

// Works for paths that do not exist yet: it climbs to the nearest existing parent, resolves that
// and appends the rest. If "/d" links to "/mnt/d" and holds no "a", then "/d/a/b" gives
// "/mnt/d/a/b".
QString resolveCanonicalPath(const QString& path)
{
    QString current = path;
    QStringList missing;
    for (;;) {
        const QString canonical = QFileInfo(current).canonicalFilePath();
        if (!canonical.isEmpty())
            return missing.isEmpty() ? canonical : canonical + QLatin1Char('/') + missing.join(QLatin1Char('/'));
        const QString parent = QFileInfo(current).absolutePath();
        // The root is its own parent, which ends the climb when nothing could be resolved.
        if (parent == current)
            return missing.isEmpty() ? current : current + QLatin1Char('/') + missing.join(QLatin1Char('/'));
        // Prepended because the climb meets the last part first: "b", then "a", must join as
        // "a/b".
        missing.prepend(QFileInfo(current).fileName());
        current = parent;
    }
}

} // namespace DataDirectories
