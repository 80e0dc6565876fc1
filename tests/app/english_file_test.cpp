// Every Russian text of the sources has an entry in the built-in English
// file, and every entry keeps the placeholders of its source.
#include "app/text_lookup.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Folders that are not part of the program: their texts are never shown.
const QStringList kSkippedFolders {QStringLiteral("build"), QStringLiteral("tests"), QStringLiteral(".git"),
                                   QStringLiteral("bench"), QStringLiteral("fuzz"), QStringLiteral("testcore")};

bool isRussian(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

QString unescapeCppLiteral(const QString& body)
{
    QString text;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != QLatin1Char('\\') || i + 1 == body.size()) {
            text.append(body[i]);
            continue;
        }
        const QChar escaped = body[++i];
        switch (escaped.unicode()) {
        case 'n':
            text.append(QLatin1Char('\n'));
            break;
        case 't':
            text.append(QLatin1Char('\t'));
            break;
        default:
            text.append(escaped);
            break;
        }
    }
    return text;
}

// Skips the comment or the character literal at i, if one starts there;
// returns the position after it, else i.
qsizetype skipCommentOrCharacter(const QString& code, qsizetype i)
{
    if (code.mid(i, 2) == QLatin1String("//")) {
        const qsizetype end = code.indexOf(u'\n', i);
        return end < 0 ? code.size() : end;
    }
    if (code.mid(i, 2) == QLatin1String("/*")) {
        const qsizetype end = code.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? code.size() : end + 2;
    }
    // A quote after a digit separates digits (1'000).
    if (code[i] == u'\'' && (i == 0 || !code[i - 1].isDigit())) {
        qsizetype j = i + 1;
        for (; j < code.size() && code[j] != u'\''; ++j) {
            if (code[j] == u'\\')
                ++j;
        }
        return j + 1;
    }
    return i;
}

// The string literal whose opening quote is at open: its text and the
// position after its closing quote. Raw literals are taken as they stand.
std::pair<QString, qsizetype> readLiteral(const QString& code, qsizetype open)
{
    if (open > 0 && code[open - 1] == u'R') {
        const qsizetype paren = code.indexOf(u'(', open);
        const QString closing = u')' + code.mid(open + 1, paren - open - 1) + u'"';
        const qsizetype end = code.indexOf(closing, paren);
        if (paren < 0 || end < 0)
            return {QString(), code.size()};
        return {code.mid(paren + 1, end - paren - 1), end + closing.size()};
    }
    qsizetype i = open + 1;
    while (i < code.size() && code[i] != u'"') {
        if (code[i] == u'\\')
            ++i;
        ++i;
    }
    return {unescapeCppLiteral(code.mid(open + 1, i - open - 1)), i + 1};
}

// Where the next literal of a run opens after position i (blanks and a
// u8, u, U or L prefix between), or -1 when the run ends there.
qsizetype nextLiteralOfRun(const QString& code, qsizetype i)
{
    while (i < code.size() && code[i].isSpace())
        ++i;
    for (const QLatin1String prefix : {QLatin1String("u8"), QLatin1String("u"), QLatin1String("U"), QLatin1String("L")}) {
        if (code.mid(i, prefix.size() + 1) == prefix + u'"')
            return i + prefix.size();
    }
    return i < code.size() && code[i] == u'"' ? i : -1;
}

// Every string literal of a source outside comments, adjacent literals
// joined, in any spelling (QStringLiteral, u"", a char array, a table).
QStringList literalRuns(const QString& code)
{
    QStringList texts;
    qsizetype i = 0;
    while (i < code.size()) {
        const qsizetype skipped = skipCommentOrCharacter(code, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (code[i] != u'"') {
            ++i;
            continue;
        }
        QString text;
        for (qsizetype open = i; open >= 0; open = nextLiteralOfRun(code, i)) {
            const auto [part, after] = readLiteral(code, open);
            text += part;
            i = after;
        }
        texts.append(text);
    }
    return texts;
}

// Russian literals that are not texts for the user: the letters of a
// Russian keyboard, matched against the keys pressed, and the file names of
// the Linux launch note, which an update may replace.
const QStringList kNotTexts {QStringLiteral("ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ"), QStringLiteral("запуск-linux.txt"),
                             QStringLiteral("ЗАПУСК-linux.txt")};

// The Russian texts of a source. Every user-visible text is written in
// Russian and shown through the English file, wherever it is passed on
// (a helper that translates its argument, a table of items, a constant),
// so every Russian literal outside comments counts.
QStringList russianTexts(const QString& source)
{
    QStringList texts;
    for (const QString& text : literalRuns(source)) {
        if (isRussian(text) && !kNotTexts.contains(text))
            texts.append(text);
    }
    return texts;
}

QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral(R"(%\d+)"));
    QSet<QString> found;
    for (auto matches = placeholder.globalMatch(text); matches.hasNext();)
        found.insert(matches.next().captured());
    return found;
}

bool isSkipped(const QString& relativePath)
{
    return kSkippedFolders.contains(relativePath.section(QLatin1Char('/'), 0, 0));
}

QMap<QString, QStringList> sourceTexts()
{
    const QDir root(QStringLiteral(VC_SOURCE_DIR));
    QMap<QString, QStringList> texts;
    QDirIterator files(
        root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = root.relativeFilePath(path);
        if (isSkipped(relative))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& text : russianTexts(QString::fromUtf8(file.readAll())))
            texts[text].append(relative);
    }
    return texts;
}

LanguageFile builtInEnglish()
{
    const QTemporaryDir empty;
    loadTranslations(empty.path(), empty.path()); // registers the resources
    return readLanguageFile(QStringLiteral(":/languages/en.json"));
}

TEST(EnglishFile, TranslatesEverySourceText)
{
    const LanguageFile english = builtInEnglish();
    ASSERT_EQ(english.code, QStringLiteral("en"));
    const QMap<QString, QStringList> texts = sourceTexts();
    ASSERT_FALSE(texts.isEmpty());
    QStringList missing;
    for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
        if (!english.translations.contains(text.key()))
            missing.append(text.key() + QStringLiteral("  (") + text.value().join(QStringLiteral(", ")) + u')');
    }
    EXPECT_TRUE(missing.isEmpty()) << "no English entry for:\n" << missing.join(u'\n').toStdString();
}

TEST(EnglishFile, KeepsThePlaceholdersOfEachSource)
{
    const LanguageFile english = builtInEnglish();
    QStringList changed;
    for (auto entry = english.translations.cbegin(); entry != english.translations.cend(); ++entry) {
        if (placeholders(entry.key()) != placeholders(entry.value()))
            changed.append(entry.key());
    }
    EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
}

TEST(EnglishFile, SourceScanFindsEveryRussianLiteral)
{
    const QString source = QStringLiteral(R"src(translateText(QStringLiteral("Одна %1")); translateText("Две\n" "строки");
        translateText(
            QStringLiteral("Кавычка \" внутри"));
        return failText(error, restored ? "Восстановлено." : "Потеряно.");
        return patchError(m_error, "The IPS patch is malformed.");
        addButton = button(QStringLiteral("Добавить"), QStringLiteral("addCheatButton"));
        const char16_t* conditions[] = {u"Равно", u"Изменилось"};
        const char* const kNamed = "Именованный " u8"текст.";
        if (c == u'"' || c == '\'') quote = "Кавычки";
        constexpr qint64 kLimit = 33'816'592; const QString after = QStringLiteral("После числа");
        // "Комментарий" is not a text, nor is /* "этот" */ one.
        const QString raw = QStringLiteral(R"(Сырой "текст")");
        static const QString cyrillic = QStringLiteral("ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ");)src");
    EXPECT_EQ(russianTexts(source),
        (QStringList {QStringLiteral("Одна %1"), QStringLiteral("Две\nстроки"), QStringLiteral("Кавычка \" внутри"),
            QStringLiteral("Восстановлено."), QStringLiteral("Потеряно."), QStringLiteral("Добавить"),
            QStringLiteral("Равно"), QStringLiteral("Изменилось"), QStringLiteral("Именованный текст."),
            QStringLiteral("Кавычки"), QStringLiteral("После числа"), QStringLiteral("Сырой \"текст\"")}));
}

} // namespace
