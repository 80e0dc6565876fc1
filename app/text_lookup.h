#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Why a language file was not used.
enum class LanguageFileFault { None, Missing, NotRegular, TooLarge, Unreadable, NotJson, NotObject, NoCode, NoName,
                               CodeMismatch, NoTranslations };

// One language file, as read: an empty code means the file was unusable, and
// fault says why; detail holds the system's reason, the JSON parser's
// message (with the byte offset of the error) or the code the file gives,
// where the fault has one.
struct LanguageFile {
    QString code;
    QString name;
    QHash<QString, QString> translations;
    LanguageFileFault fault = LanguageFileFault::None;
    QString detail;
    qsizetype errorOffset = -1;
};

// One language that can be chosen: its normalised code and display name.
struct LanguageEntry {
    QString code;
    QString name;
};

// The one lookup every user-visible text passes through: the text of the
// interface language, else the English text, else the Russian source text.
// Callable from any thread once the language tables are loaded.
QString translateText(const QString& source);

// Reads the built-in English file and the "languages" folders of the program
// folder and of the data directory, then chooses the interface language from
// the data directory's "ui/language" setting. Replaces all earlier tables
// and the list of problems.
// Runs on the GUI thread before any other thread of the program starts.
void loadTranslations(const QString& programFolder, const QString& dataDirectory);

// A regular language file of at most 2 MiB whose "code" matches its file
// name; on any failure the result has an empty code and says why.
LanguageFile readLanguageFile(const QString& path);

// Trimmed, "-" turned into "_", lower case: " PT-br" becomes "pt_br".
QString normalizeLanguageCode(const QString& code);

// The languages found by the last load, sorted by display name.
QList<LanguageEntry> availableLanguages();

// The normalised code of the language in use ("en" by default).
QString currentLanguageCode();

// "system" or the normalised code the "ui/language" setting asks for.
QString requestedLanguage();

// What the last load could not use, one text per problem in the interface
// language: each language file it refused, naming the file and the cause,
// and the chosen language when no file of it was found at all.
QStringList languageFileProblems();
