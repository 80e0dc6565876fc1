// Every text the sources pass to translateText has an entry in the built-in
// English file, and every entry keeps the placeholders of its source.
#include "app/text_lookup.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList kSkippedFolders {QStringLiteral("build"), QStringLiteral("tests"), QStringLiteral(".git")};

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

// The literals of translateText("…") and translateText(QStringLiteral("…")),
// adjacent literals joined.
QStringList translatedLiterals(const QString& source)
{
    static const QRegularExpression call(
        QStringLiteral(R"re(translateText\(\s*(?:QStringLiteral\(\s*)?((?:"(?:[^"\\]|\\.)*"\s*)+))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList literals;
    for (auto calls = call.globalMatch(source); calls.hasNext();) {
        QString text;
        for (auto parts = literal.globalMatch(calls.next().captured(1)); parts.hasNext();)
            text += unescapeCppLiteral(parts.next().captured(1));
        literals.append(text);
    }
    return literals;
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
        for (const QString& text : translatedLiterals(QString::fromUtf8(file.readAll())))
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

TEST(EnglishFile, SourceScanFindsEveryFormOfCall)
{
    const QString source = QStringLiteral(R"(translateText(QStringLiteral("Одна %1")); translateText("Две\n" "строки");
        translateText(
            QStringLiteral("Кавычка \" внутри")))");
    EXPECT_EQ(translatedLiterals(source),
        (QStringList {QStringLiteral("Одна %1"), QStringLiteral("Две\nстроки"), QStringLiteral("Кавычка \" внутри")}));
}

} // namespace
