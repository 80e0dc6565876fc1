#include "app/text_lookup.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <algorithm>
#include <memory>

// Outside any namespace: the macro declares the resource's initialiser in the
// enclosing one.
static void registerBuiltInResources()
{
    Q_INIT_RESOURCE(vc_resources);
}

namespace {

constexpr qint64 kLanguageFileLimit = 2 * 1024 * 1024;
const QString kEnglishResource = QStringLiteral(":/languages/en.json");
const QString kEnglishCode = QStringLiteral("en");
const QString kSystemLanguage = QStringLiteral("system");

// Written only by loadTranslations, before other threads exist; read-only
// afterwards, so translateText needs no lock.
struct TranslationState {
    QHash<QString, QString> current;
    QHash<QString, QString> english;
    QString currentCode = kEnglishCode;
    QString requested = kSystemLanguage;
    QList<LanguageEntry> languages;
    std::unique_ptr<QTranslator> frameworkTranslator;
};

TranslationState& state()
{
    static TranslationState instance;
    return instance;
}

void removeFrameworkTranslator(TranslationState& tables)
{
    if (!tables.frameworkTranslator)
        return;
    QCoreApplication::removeTranslator(tables.frameworkTranslator.get());
    tables.frameworkTranslator.reset();
}

void mergeLanguage(QHash<QString, LanguageFile>& languages, LanguageFile file)
{
    const auto found = languages.find(file.code);
    if (found == languages.end()) {
        languages.insert(file.code, std::move(file));
        return;
    }
    found->name = file.name;
    for (auto entry = file.translations.cbegin(); entry != file.translations.cend(); ++entry)
        found->translations.insert(entry.key(), entry.value());
}

void collectFolder(QHash<QString, LanguageFile>& languages, const QString& folder)
{
    const QFileInfoList files
        = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : files) {
        LanguageFile file = readLanguageFile(info.filePath());
        if (!file.code.isEmpty())
            mergeLanguage(languages, std::move(file));
    }
}

QHash<QString, LanguageFile> collectLanguages(const QString& programFolder, const QString& dataDirectory)
{
    QHash<QString, LanguageFile> languages;
    LanguageFile english = readLanguageFile(kEnglishResource);
    if (!english.code.isEmpty())
        languages.insert(english.code, std::move(english));
    collectFolder(languages, QDir(programFolder).filePath(QStringLiteral("languages")));
    collectFolder(languages, QDir(dataDirectory).filePath(QStringLiteral("languages")));
    return languages;
}

QString requestedLanguageSetting(const QString& dataDirectory)
{
    const QSettings settings(QDir(dataDirectory).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    return normalizeLanguageCode(settings.value(QStringLiteral("ui/language"), kSystemLanguage).toString());
}

QString chooseLanguage(const QString& requested, const QHash<QString, LanguageFile>& languages)
{
    QString candidate = requested == kSystemLanguage ? normalizeLanguageCode(QLocale::system().name()) : requested;
    if (!languages.contains(candidate))
        candidate = candidate.section(QLatin1Char('_'), 0, 0);
    if (languages.isEmpty() || !languages.contains(candidate))
        candidate = kEnglishCode;
    return candidate;
}

std::unique_ptr<QTranslator> loadFrameworkTranslator(
    const QString& code, const QString& programFolder, const QString& dataDirectory)
{
    const QStringList folders {
        QDir(dataDirectory).filePath(QStringLiteral("languages")),
        QDir(programFolder).filePath(QStringLiteral("languages")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral("qtbase_") + code, folder))
            return translator;
    }
    return nullptr;
}

QList<LanguageEntry> sortedEntries(const QHash<QString, LanguageFile>& languages)
{
    QList<LanguageEntry> entries;
    entries.reserve(languages.size());
    for (const LanguageFile& file : languages)
        entries.append({file.code, file.name});
    const QCollator collator(QLocale::system());
    std::sort(entries.begin(), entries.end(),
        [&collator](const LanguageEntry& a, const LanguageEntry& b) { return collator.compare(a.name, b.name) < 0; });
    return entries;
}

} // namespace

QString translateText(const QString& source)
{
    const TranslationState& tables = state();
    if (!tables.current.isEmpty()) {
        const auto found = tables.current.constFind(source);
        if (found != tables.current.cend())
            return found.value();
    }
    if (!tables.english.isEmpty()) {
        const auto found = tables.english.constFind(source);
        if (found != tables.english.cend())
            return found.value();
    }
    return source;
}

void loadTranslations(const QString& programFolder, const QString& dataDirectory)
{
    registerBuiltInResources();
    TranslationState& tables = state();
    removeFrameworkTranslator(tables);
    tables.current.clear();
    tables.english.clear();
    tables.languages.clear();

    const QHash<QString, LanguageFile> languages = collectLanguages(programFolder, dataDirectory);
    tables.english = languages.value(kEnglishCode).translations;
    tables.requested = requestedLanguageSetting(dataDirectory);
    tables.currentCode = chooseLanguage(tables.requested, languages);
    tables.current = languages.value(tables.currentCode).translations;

    if (tables.currentCode != kEnglishCode) {
        tables.frameworkTranslator = loadFrameworkTranslator(tables.currentCode, programFolder, dataDirectory);
        if (tables.frameworkTranslator)
            QCoreApplication::installTranslator(tables.frameworkTranslator.get());
    }
    tables.languages = sortedEntries(languages);
}

LanguageFile readLanguageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLanguageFileLimit)
        return {};
    // Read one byte past the limit so that a file that grew meanwhile is refused too.
    const QByteArray bytes = file.read(kLanguageFileLimit + 1);
    if (bytes.size() > kLanguageFileLimit)
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {};

    const QJsonObject root = document.object();
    LanguageFile result;
    result.code = normalizeLanguageCode(root.value(QStringLiteral("code")).toString());
    result.name = root.value(QStringLiteral("name")).toString().trimmed();
    if (result.code.isEmpty() || result.name.isEmpty())
        return {};
    if (normalizeLanguageCode(QFileInfo(path).completeBaseName()) != result.code)
        return {};
    const QJsonValue translations = root.value(QStringLiteral("translations"));
    if (!translations.isObject())
        return {};

    const QJsonObject members = translations.toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
        const QString text = member.value().toString();
        if (member.value().isString() && !text.isEmpty())
            result.translations.insert(member.key(), text);
    }
    return result;
}

QString normalizeLanguageCode(const QString& code)
{
    QString normalized = code.trimmed();
    normalized.replace(QLatin1Char('-'), QLatin1Char('_'));
    return normalized.toLower();
}

QList<LanguageEntry> availableLanguages()
{
    return state().languages;
}

QString currentLanguageCode()
{
    return state().currentCode;
}

QString requestedLanguage()
{
    return state().requested;
}
