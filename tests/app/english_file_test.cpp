// Every text the sources pass to translateText has an entry in the built-in
// English file, and every entry keeps the placeholders of its source.
#include "app/text_lookup.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QStringList kSkippedFolders {QStringLiteral("build"), QStringLiteral("tests"), QStringLiteral(".git")};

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

// The string literals of a stretch of source, adjacent literals joined.
QStringList literalRuns(const QString& code)
{
    static const QRegularExpression run(QStringLiteral(R"re(((?:"(?:[^"\\]|\\.)*"\s*)+))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList texts;
    for (auto runs = run.globalMatch(code); runs.hasNext();) {
        QString text;
        for (auto parts = literal.globalMatch(runs.next().captured(1)); parts.hasNext();)
            text += unescapeCppLiteral(parts.next().captured(1));
        texts.append(text);
    }
    return texts;
}

// The top-level arguments of the call whose opening parenthesis is at
// open, as source text; string and character literals are skipped whole.
QStringList callArguments(const QString& source, qsizetype open)
{
    QStringList arguments;
    qsizetype start = open + 1;
    int depth = 0;
    for (qsizetype i = open + 1; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'"' || c == u'\'') {
            for (++i; i < source.size() && source[i] != c; ++i) {
                if (source[i] == u'\\')
                    ++i;
            }
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if ((c == u')' || c == u']' || c == u'}') && depth > 0) {
            --depth;
        } else if (c == u')' || (c == u',' && depth == 0)) {
            arguments.append(source.mid(start, i - start));
            if (c == u')')
                return arguments;
            start = i + 1;
        }
    }
    return {};
}

// The texts a source hands to the user through translateText and the
// session's actionNotice (the window looks it up; their first argument)
// and through the failure helpers failText, failWith and patchError (their
// second), adjacent literals joined; and the named text constants that
// hold Russian text, which are looked up where they are used.
QStringList translatedLiterals(const QString& source)
{
    static const QRegularExpression call(
        QStringLiteral(R"re(\b(translateText|actionNotice|setStatus|failText|failWith|patchError)\s*\()re"));
    static const QRegularExpression constant(QStringLiteral(
        R"re(\bconst\s+(?:char\s*(?:\*\s*const\s+)?|QString\s+)k\w+\s*(?:\[\s*\])?\s*=\s*(?:QStringLiteral\(\s*)?((?:"(?:[^"\\]|\\.)*"\s*)+)\)?;)re"));
    const QStringList firstArgumentCalls {QStringLiteral("translateText"), QStringLiteral("actionNotice"),
                                         QStringLiteral("setStatus")};
    QStringList texts;
    for (auto calls = call.globalMatch(source); calls.hasNext();) {
        const QRegularExpressionMatch match = calls.next();
        const QStringList arguments = callArguments(source, match.capturedEnd() - 1);
        const qsizetype textArgument = firstArgumentCalls.contains(match.captured(1)) ? 0 : 1;
        if (arguments.size() > textArgument)
            texts += literalRuns(arguments[textArgument]);
    }
    for (auto constants = constant.globalMatch(source); constants.hasNext();) {
        const QString text = literalRuns(constants.next().captured(1)).join(QString());
        if (isRussian(text))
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
        for (const QString& text : translatedLiterals(QString::fromUtf8(file.readAll()))) {
            // English texts (the patch chain's) are shown as they stand.
            if (isRussian(text))
                texts[text].append(relative);
        }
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

TEST(EnglishFile, SourceScanFindsEveryFormOfCall)
{
    const QString source = QStringLiteral(R"(translateText(QStringLiteral("Одна %1")); translateText("Две\n" "строки");
        translateText(
            QStringLiteral("Кавычка \" внутри"));
        return failText(error, "Без игры.");
        failWith(errorFor(slot, ','), "Слот %1 пуст", QString::number(slot));
        return patchError(m_error, "The IPS patch is malformed.");
        failText(error, restored ? "Восстановлено." : "Потеряно.");
        failText(error, kNamed);
        const char* const kNamed = "Именованный " "текст.";
        const char kMagic[] = "VCSTATE1";
        const QString kNoDevice = QStringLiteral("Звук недоступен");
        emit session.actionNotice(QStringLiteral("Только хосту."));
        inline bool failText(QString* error, const char* text))");
    EXPECT_EQ(translatedLiterals(source),
        (QStringList {QStringLiteral("Одна %1"), QStringLiteral("Две\nстроки"), QStringLiteral("Кавычка \" внутри"),
            QStringLiteral("Без игры."), QStringLiteral("Слот %1 пуст"), QStringLiteral("The IPS patch is malformed."),
            QStringLiteral("Восстановлено."), QStringLiteral("Потеряно."), QStringLiteral("Только хосту."),
            QStringLiteral("Именованный текст."), QStringLiteral("Звук недоступен")}));
}

} // namespace
