#pragma once

#include <QHash>
#include <QList>
#include <QString>

// One language file, as read: an empty code means the file was unusable.
struct LanguageFile {
    QString code;
    QString name;
    QHash<QString, QString> translations;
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
// the data directory's "ui/language" setting. Replaces all earlier tables.
// Runs on the GUI thread before any other thread of the program starts.
void loadTranslations(const QString& programFolder, const QString& dataDirectory);

// A language file of at most 2 MiB whose "code" matches its file name.
LanguageFile readLanguageFile(const QString& path);

// Trimmed, "-" turned into "_", lower case: " PT-br" becomes "pt_br".
QString normalizeLanguageCode(const QString& code);

// The languages found by the last load, sorted by display name.
QList<LanguageEntry> availableLanguages();

// The normalised code of the language in use ("en" by default).
QString currentLanguageCode();

// "system" or the normalised code the "ui/language" setting asks for.
QString requestedLanguage();
