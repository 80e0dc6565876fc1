/*
 * Turns a refused language file into one sentence for the user. languageFileFaultText supplies the
 * frame with the path, and causeText fills in the cause from the fault, using detail and
 * errorOffset where that fault has them. missingLanguageText covers the other case, in which no
 * candidate file was found. Each pattern is translated before its values go in, so paths and codes
 * never take part in the lookup.
 */
#include "app/language_file_fault.h"

namespace {

QString causeText(const LanguageFile& refused)
{
    switch (refused.fault) {
    case LanguageFileFault::None:
        break;
    case LanguageFileFault::Missing:
        return translateText(QStringLiteral("файл не найден"));
    case LanguageFileFault::NotRegular:
        return translateText(QStringLiteral("это не обычный файл"));
    case LanguageFileFault::TooLarge:
        return translateText(QStringLiteral("файл больше 2 МиБ"));
    case LanguageFileFault::Unreadable:
        return refused.detail.isEmpty() ? translateText(QStringLiteral("файл не читается"))
                                        : translateText(QStringLiteral("файл не читается (%1)")).arg(refused.detail);
    case LanguageFileFault::NotJson:
        return translateText(QStringLiteral("это не JSON: %1 (байт %2)"))
            .arg(refused.detail, QString::number(refused.errorOffset));
    case LanguageFileFault::NotObject:
        return translateText(QStringLiteral("JSON верхнего уровня не объект"));
    case LanguageFileFault::NoCode:
        return translateText(QStringLiteral("нет строки «code»"));
    case LanguageFileFault::NoName:
        return translateText(QStringLiteral("нет строки «name»"));
    case LanguageFileFault::CodeMismatch:
        return translateText(QStringLiteral("код «%1» не совпадает с именем файла")).arg(refused.detail);
    case LanguageFileFault::NoTranslations:
        return translateText(QStringLiteral("нет объекта «translations»"));
    }
    return {};
}

} // namespace

QString languageFileFaultText(const QString& path, const LanguageFile& refused)
{
    // Both values go in with one arg call, so a path that happens to contain %2 is not filled in a
    // second time.
    return translateText(QStringLiteral("Файл языка %1 не прочитан: %2.")).arg(path, causeText(refused));
}

QString missingLanguageText(const QString& code, const QStringList& pathsLookedFor)
{
    return translateText(QStringLiteral("Нет файла языка «%1» (искали %2); показываются встроенные тексты."))
        .arg(code, pathsLookedFor.join(QStringLiteral(", ")));
}
