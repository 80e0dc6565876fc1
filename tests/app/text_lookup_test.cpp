/*
 * Checks how language files are validated, chosen and merged by writing them to temporary folders
 * and reading them back. The fixture tests write files with install, then call load, which stores
 * the language setting and loads the translations, and then ask for texts, the current code or the
 * list of languages. Loaded translations are shared by the whole process, so files must be in
 * place before load. The reader tests skip that state: they hand single paths to readLanguageFile
 * and compare the reported fault.
 */
#include "app/text_lookup.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

// A source text with an English entry in the built-in file.
const QString kProbe = QStringLiteral("Начать в полноэкранном режиме");
// What the probe gives when no language file supplies a text for it, so this result shows that a
// file was ignored or its entry skipped.
const QString kProbeEnglish = QStringLiteral("Start full screen");
// A second source text that most test files leave out, used to see the fallback for a missing
// entry.
const QString kOther = QStringLiteral("Каталог настроек и сохранений");
const QString kOtherEnglish = QStringLiteral("Directory of settings and saves");
// The largest accepted file size, 2097152 bytes. A file of exactly this size is read; 2097153
// bytes are refused.
constexpr qsizetype kLimit = 2 * 1024 * 1024;

// One language file to be written before loading. The contents are raw bytes, so a case can also
// hold entries that probeFile would not produce.
struct LanguageFileSetup {
    const char* folder; // "program" or "data"
    QString fileName;
    QByteArray contents;
};

QByteArray languageJson(const QString& code, const QString& name, const QJsonObject& translations)
{
    QJsonObject root;
    root.insert(QStringLiteral("code"), code);
    root.insert(QStringLiteral("name"), name);
    root.insert(QStringLiteral("translations"), translations);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray probeFile(const QString& code, const QString& name, const QString& probeText)
{
    return languageJson(code, name, QJsonObject {{kProbe, probeText}});
}

// Pads a JSON document with trailing blanks to an exact size.
QByteArray padded(QByteArray json, qsizetype size)
{
    // Blanks after the document are valid JSON, so the size is all that separates the padded file
    // from a good one. The size must not be below the document's length.
    json.append(QByteArray(size - json.size(), ' '));
    return json;
}

// Gives a test its own program and data folders below one temporary root, so neither an installed
// copy nor the user's settings play a part.
class TextLookup : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Replaces the translations the test loaded, which would otherwise stay in force for later
        // tests in this process.
        const QTemporaryDir empty;
        loadTranslations(empty.path(), empty.path());
    }

    // Assigning the new folder destroys the old one and deletes its files, so nothing carries over
    // from the previous case.
    void startOver() { m_root = std::make_unique<QTemporaryDir>(); }
    QString program() const { return m_root->filePath(QStringLiteral("program")); }
    QString data() const { return m_root->filePath(QStringLiteral("data")); }

    void install(const LanguageFileSetup& setup)
    {
        // Language files go into the languages subfolder, while settings.ini lies directly in the
        // data folder. A folder name other than "program" means the data folder.
        const QString folder
            = QDir(setup.folder == QLatin1String("program") ? program() : data()).filePath(QStringLiteral("languages"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(setup.fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(setup.contents), setup.contents.size());
    }

    void load(const QString& language)
    {
        ASSERT_TRUE(QDir().mkpath(data()));
        QSettings settings(QDir(data()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ui/language"), language);
        // Writes the setting to disk before loadTranslations looks for it there.
        settings.sync();
        loadTranslations(program(), data());
    }

    std::unique_ptr<QTemporaryDir> m_root = std::make_unique<QTemporaryDir>();
};

TEST_F(TextLookup, LanguageFilesAreChosenAndMergedByTheirRules)
{
    // The expected code is the language really chosen, which differs from the setting when no
    // valid file matches it.
    struct Case {
        const char* name;
        QList<LanguageFileSetup> files;
        QString setting;
        QString expectedCode;
        QString expectedProbe;
    };
    const QByteArray atLimit
        = padded(probeFile(QStringLiteral("xx"), QStringLiteral("X"), QStringLiteral("at limit")), kLimit);
    const QByteArray overLimit
        = padded(probeFile(QStringLiteral("xx"), QStringLiteral("X"), QStringLiteral("over")), kLimit + 1);
    // A code with a region falls back to its language: de_at finds no file of its own and takes
    // de, while zz_yy finds neither zz_yy nor zz and ends at en. Setting and file code are
    // normalized alike, so " PT-br" meets pt_BR at pt_br. In the hidden-file case name and code
    // agree, so the leading dot is what keeps the file out. A skipped entry does not discard its
    // file: xx stays the current language and its probe shows in English.
    const Case cases[] = {
        {"a file of exactly 2 MiB is read", {{"data", QStringLiteral("xx.json"), atLimit}}, QStringLiteral("xx"),
            QStringLiteral("xx"), QStringLiteral("at limit")},
        {"one byte more and it is ignored", {{"data", QStringLiteral("xx.json"), overLimit}}, QStringLiteral("xx"),
            QStringLiteral("en"), kProbeEnglish},
        {"pt-BR.json with code pt_BR is valid",
            {{"program", QStringLiteral("pt-BR.json"),
                probeFile(QStringLiteral("pt_BR"), QStringLiteral("Português"), QStringLiteral("PT"))}},
            QStringLiteral(" PT-br"), QStringLiteral("pt_br"), QStringLiteral("PT")},
        {"pt.json with code pt_BR is ignored",
            {{"program", QStringLiteral("pt.json"),
                probeFile(QStringLiteral("pt_BR"), QStringLiteral("Português"), QStringLiteral("PT"))}},
            QStringLiteral("pt_br"), QStringLiteral("en"), kProbeEnglish},
        {"de_at with only de.json gives de",
            {{"data", QStringLiteral("de.json"),
                probeFile(QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("DE"))}},
            QStringLiteral("de_at"), QStringLiteral("de"), QStringLiteral("DE")},
        {"an unknown code gives en",
            {{"data", QStringLiteral("de.json"),
                probeFile(QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("DE"))}},
            QStringLiteral("zz_yy"), QStringLiteral("en"), kProbeEnglish},
        {"the data directory's text wins over the program folder's",
            {{"program", QStringLiteral("fr.json"),
                 probeFile(QStringLiteral("fr"), QStringLiteral("F1"), QStringLiteral("program"))},
                {"data", QStringLiteral("fr.json"),
                    probeFile(QStringLiteral("fr"), QStringLiteral("F2"), QStringLiteral("data"))}},
            QStringLiteral("fr"), QStringLiteral("fr"), QStringLiteral("data")},
        {"an English file overrides single built-in texts",
            {{"program", QStringLiteral("EN.JSON"),
                probeFile(QStringLiteral("en"), QStringLiteral("English (mine)"), QStringLiteral("Go full screen"))}},
            QStringLiteral("en"), QStringLiteral("en"), QStringLiteral("Go full screen")},
        {"a number or an empty string as translation is skipped",
            {{"data", QStringLiteral("xx.json"),
                R"({"code":"xx","name":"X","translations":{"Начать в полноэкранном режиме":5,"Каталог настроек и сохранений":""}})"}},
            QStringLiteral("xx"), QStringLiteral("xx"), kProbeEnglish},
        {"a hidden file is not read",
            {{"data", QStringLiteral(".xx.json"),
                probeFile(QStringLiteral(".xx"), QStringLiteral("X"), QStringLiteral("hidden"))}},
            QStringLiteral(".xx"), QStringLiteral("en"), kProbeEnglish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        for (const LanguageFileSetup& file : c.files)
            install(file);
        load(c.setting);
        EXPECT_EQ(currentLanguageCode(), c.expectedCode);
        EXPECT_EQ(translateText(kProbe), c.expectedProbe);
        // Texts the chosen language leaves out show in English.
        EXPECT_EQ(translateText(kOther), kOtherEnglish);
    }
}

TEST_F(TextLookup, MergedLanguageTakesTheLaterNameAndKeepsEarlierTexts)
{
    // Both texts are in the program folder's file, and only the probe is in the data folder's.
    // After the merge the probe is D from the data folder, and the other text is still the program
    // folder's.
    install({"program", QStringLiteral("fr.json"),
        languageJson(QStringLiteral("fr"), QStringLiteral("Ancien"),
            {{kProbe, QStringLiteral("P")}, {kOther, QStringLiteral("program only")}})});
    install({"data", QStringLiteral("fr.json"),
        probeFile(QStringLiteral("fr"), QStringLiteral("  Français "), QStringLiteral("D"))});
    load(QStringLiteral("fr"));
    EXPECT_EQ(translateText(kProbe), QStringLiteral("D"));
    EXPECT_EQ(translateText(kOther), QStringLiteral("program only"));
    bool listed = false;
    // The name comes from the file merged last, without its surrounding blanks: "  Français " is
    // listed as "Français", and "Ancien" is gone.
    for (const LanguageEntry& entry : availableLanguages())
        listed = listed || (entry.code == QLatin1String("fr") && entry.name == QStringLiteral("Français"));
    EXPECT_TRUE(listed);
}

TEST_F(TextLookup, AvailableLanguagesAreSortedByDisplayName)
{
    // Zulu is installed before Afrikaans, so the expected order cannot come from the order of
    // writing. English is in the list without a file, from the built-in texts.
    install({"data", QStringLiteral("zu.json"),
        probeFile(QStringLiteral("zu"), QStringLiteral("Zulu"), QStringLiteral("Z"))});
    install({"data", QStringLiteral("af.json"),
        probeFile(QStringLiteral("af"), QStringLiteral("Afrikaans"), QStringLiteral("A"))});
    load(QStringLiteral("system"));
    QStringList names;
    for (const LanguageEntry& entry : availableLanguages())
        names.append(entry.name);
    EXPECT_EQ(names, (QStringList {QStringLiteral("Afrikaans"), QStringLiteral("English"), QStringLiteral("Zulu")}));
    // Gives back the setting itself, not the language that "system" led to, which depends on the
    // machine.
    EXPECT_EQ(requestedLanguage(), QStringLiteral("system"));
}

TEST_F(TextLookup, TextsNoTableHoldsComeBackUnchanged)
{
    load(QStringLiteral("en"));
    // The placeholder stays as it is, since lookup fills in no arguments.
    EXPECT_EQ(translateText(QStringLiteral("Нет такого текста %1")), QStringLiteral("Нет такого текста %1"));
    EXPECT_EQ(translateText(kProbe), kProbeEnglish);
}

TEST(LanguageFileReader, RefusesMalformedFilesAndSaysWhy)
{
    struct Case {
        const char* name;
        QString fileName;
        QByteArray contents;
        LanguageFileFault fault;
        QString detail;
    };
    // Each document is meant to break one rule, so the fault names the rule that was hit. An empty
    // translations object does not count as missing, which lets the cases with a bad code or name
    // keep one. The oversized document is valid apart from its trailing blanks.
    const Case cases[] = {
        {"not JSON", QStringLiteral("xx.json"), "{", LanguageFileFault::NotJson, {}},
        {"not an object", QStringLiteral("xx.json"), "[]", LanguageFileFault::NotObject, {}},
        {"no code", QStringLiteral("xx.json"), R"({"name":"X","translations":{}})", LanguageFileFault::NoCode, {}},
        {"a number as code", QStringLiteral("xx.json"), R"({"code":7,"name":"X","translations":{}})",
            LanguageFileFault::NoCode, {}},
        {"blank name", QStringLiteral("xx.json"), R"({"code":"xx","name":"  ","translations":{}})",
            LanguageFileFault::NoName, {}},
        {"code does not match the file name", QStringLiteral("yy.json"),
            R"({"code":"xx","name":"X","translations":{}})", LanguageFileFault::CodeMismatch, QStringLiteral("xx")},
        {"translations not an object", QStringLiteral("xx.json"), R"({"code":"xx","name":"X","translations":[]})",
            LanguageFileFault::NoTranslations, {}},
        {"no translations", QStringLiteral("xx.json"), R"({"code":"xx","name":"X"})",
            LanguageFileFault::NoTranslations, {}},
        {"one byte over 2 MiB", QStringLiteral("xx.json"),
            padded(probeFile(QStringLiteral("xx"), QStringLiteral("X"), QStringLiteral("over")), kLimit + 1),
            LanguageFileFault::TooLarge, {}},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(c.fileName);
        QFile file(path);
        // Most cases reuse xx.json, so the old contents are cut off first; a longer earlier
        // document would otherwise leave its tail behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        // Closing flushes the buffered bytes; the reader opens the path anew and would otherwise
        // miss them.
        file.close();
        const LanguageFile read = readLanguageFile(path);
        // A refused file is recognised by its empty code; the fault then gives the reason.
        EXPECT_TRUE(read.code.isEmpty());
        EXPECT_EQ(read.fault, c.fault);
        // Compared only where a case names a detail. For the mismatch it is the code found in the
        // file, xx, and not the yy of the file name.
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(read.detail, c.detail);
        }
    }
    EXPECT_EQ(readLanguageFile(folder.filePath(QStringLiteral("absent.json"))).fault, LanguageFileFault::Missing);
}

// A folder or a FIFO of a language file's name is refused without being
// opened for reading: a FIFO without a writer would keep the start waiting.
TEST(LanguageFileReader, RefusesWhatIsNotARegularFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir.json")));
    const QString fifo = folder.filePath(QStringLiteral("pipe.json"));
    // mkfifo takes the path as bytes in the file system's encoding. The owner may read and write
    // the FIFO, so a refusal comes from its type and not from missing rights.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {folder.filePath(QStringLiteral("dir.json")), fifo}) {
        const LanguageFile read = readLanguageFile(path);
        EXPECT_TRUE(read.code.isEmpty()) << path.toStdString();
        EXPECT_EQ(read.fault, LanguageFileFault::NotRegular) << path.toStdString();
    }
}

TEST(LanguageCode, IsTrimmedWithUnderscoresInLowerCase)
{
    // Between them the three inputs cover a hyphen turned into an underscore, capitals in either
    // part, and blanks at both ends. The word "system" passes through the same steps as a real
    // code.
    EXPECT_EQ(normalizeLanguageCode(QStringLiteral("pt-BR")), QStringLiteral("pt_br"));
    EXPECT_EQ(normalizeLanguageCode(QStringLiteral("PT_br ")), QStringLiteral("pt_br"));
    EXPECT_EQ(normalizeLanguageCode(QStringLiteral(" System")), QStringLiteral("system"));
}

} // namespace
