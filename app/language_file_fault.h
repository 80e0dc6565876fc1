#pragma once

#include "app/text_lookup.h"

#include <QString>
#include <QStringList>

// The texts that tell a user why a language file was not used, in the
// interface language.

// "Language file <path> was not read: <cause>."
QString languageFileFaultText(const QString& path, const LanguageFile& refused);

// The chosen language has no file in any of the folders: names the files
// looked for and says that the built-in texts are shown.
QString missingLanguageText(const QString& code, const QStringList& pathsLookedFor);
