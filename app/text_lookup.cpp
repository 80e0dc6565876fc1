#include "app/text_lookup.h"

#include "app/language_file_fault.h"
#include "app/outside_file.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <utility>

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
    QStringList problems;
    std::unique_ptr<QTranslator> frameworkTranslator;
};

// A language file that was not used, with its path.
using RefusedFile = std::pair<QString, LanguageFile>;

// What one load found: the usable languages by code and the refused files.
struct CollectedLanguages {
    QHash<QString, LanguageFile> languages;
    QList<RefusedFile> refused;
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

void collectFile(CollectedLanguages& collected, const QString& path)
{
    LanguageFile file = readLanguageFile(path);
    if (file.code.isEmpty())
        collected.refused.append({path, std::move(file)});
    else
        mergeLanguage(collected.languages, std::move(file));
}

// Every visible "*.json" entry is read, folders, devices and unreadable files
// too, so that each one that cannot serve is told with its cause.
void collectFolder(CollectedLanguages& collected, const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*.json")}, QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        collectFile(collected, entry.filePath());
}

QString languagesFolder(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("languages"));
}

CollectedLanguages collectLanguages(const QString& programFolder, const QString& dataDirectory)
{
    CollectedLanguages collected;
    collectFile(collected, kEnglishResource);
    collectFolder(collected, languagesFolder(programFolder));
    collectFolder(collected, languagesFolder(dataDirectory));
    return collected;
}

QString requestedLanguageSetting(const QString& dataDirectory)
{
    const QSettings settings(QDir(dataDirectory).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    return normalizeLanguageCode(settings.value(QStringLiteral("ui/language"), kSystemLanguage).toString());
}

QString baseLanguage(const QString& code)
{
    return code.section(QLatin1Char('_'), 0, 0);
}

QString chooseLanguage(const QString& requested, const QHash<QString, LanguageFile>& languages)
{
    QString candidate = requested == kSystemLanguage ? normalizeLanguageCode(QLocale::system().name()) : requested;
    if (!languages.contains(candidate))
        candidate = baseLanguage(candidate);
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

// Whether a refused file bears the code, or the language part of the code,
// in its name: its own problem then already tells why the language is not in use.
bool refusedFileOf(const QString& code, const QList<RefusedFile>& refused)
{
    return std::any_of(refused.cbegin(), refused.cend(), [&code](const RefusedFile& file) {
        const QString named = normalizeLanguageCode(QFileInfo(file.first).completeBaseName());
        return named == code || named == baseLanguage(code);
    });
}

// The refused files, then a chosen language that no file serves, as texts
// in the language now in use.
QStringList problemTexts(const CollectedLanguages& collected, const QString& requested, const QString& current,
    const QString& programFolder, const QString& dataDirectory)
{
    QStringList texts;
    for (const RefusedFile& file : collected.refused)
        texts.append(languageFileFaultText(file.first, file.second));
    const bool served = requested == kSystemLanguage || current == requested || current == baseLanguage(requested);
    if (!served && !refusedFileOf(requested, collected.refused)) {
        const QString fileName = requested + QStringLiteral(".json");
        QStringList paths {QDir(languagesFolder(programFolder)).filePath(fileName),
                           QDir(languagesFolder(dataDirectory)).filePath(fileName)};
        paths.removeDuplicates();
        texts.append(missingLanguageText(requested, paths));
    }
    return texts;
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

LanguageFile refusal(LanguageFileFault fault, const QString& detail = {})
{
    LanguageFile refused;
    refused.fault = fault;
    refused.detail = detail;
    return refused;
}

LanguageFileFault readFault(OutsideFileRead read)
{
    switch (read) {
    case OutsideFileRead::Missing:
        return LanguageFileFault::Missing;
    case OutsideFileRead::NotRegular:
        return LanguageFileFault::NotRegular;
    case OutsideFileRead::TooLarge:
        return LanguageFileFault::TooLarge;
    case OutsideFileRead::Done:
    case OutsideFileRead::Failed:
        break;
    }
    return LanguageFileFault::Unreadable;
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
    tables.problems.clear();

    const CollectedLanguages collected = collectLanguages(programFolder, dataDirectory);
    const QHash<QString, LanguageFile>& languages = collected.languages;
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
    tables.problems
        = problemTexts(collected, tables.requested, tables.currentCode, programFolder, dataDirectory);
}

LanguageFile readLanguageFile(const QString& path)
{
    QByteArray bytes;
    QString reason;
    const OutsideFileRead read = readOutsideFile(path, kLanguageFileLimit, bytes, OutsideFileLinks::Follow, &reason);
    if (read != OutsideFileRead::Done)
        return refusal(readFault(read), reason);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        LanguageFile refused = refusal(LanguageFileFault::NotJson, parseError.errorString());
        refused.errorOffset = parseError.offset;
        return refused;
    }
    if (!document.isObject())
        return refusal(LanguageFileFault::NotObject);

    const QJsonObject root = document.object();
    const QString givenCode = root.value(QStringLiteral("code")).toString();
    LanguageFile result;
    result.code = normalizeLanguageCode(givenCode);
    result.name = root.value(QStringLiteral("name")).toString().trimmed();
    if (result.code.isEmpty())
        return refusal(LanguageFileFault::NoCode);
    if (result.name.isEmpty())
        return refusal(LanguageFileFault::NoName);
    if (normalizeLanguageCode(QFileInfo(path).completeBaseName()) != result.code)
        return refusal(LanguageFileFault::CodeMismatch, givenCode);
    const QJsonValue translations = root.value(QStringLiteral("translations"));
    if (!translations.isObject())
        return refusal(LanguageFileFault::NoTranslations);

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

QStringList languageFileProblems()
{
    return state().problems;
}
