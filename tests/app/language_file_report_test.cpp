// What a start tells about language files it cannot use: once, on stderr and
// in a box, naming the file and the cause, while the built-in texts are shown.
#include "app/language_file_report.h"
#include "app/text_lookup.h"
#include "tests/ui/stderr_capture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A source text with an English entry in the built-in file.
const QString kProbe = QStringLiteral("Начать в полноэкранном режиме");
const QString kProbeEnglish = QStringLiteral("Start full screen");
constexpr qsizetype kLimit = 2 * 1024 * 1024;

// Translates the probe alone, to "DE", so the shown text tells whether this file or the built-in
// English is in use. Another code makes a file that is well formed but does not match its name.
QByteArray germanFile(const QString& code = QStringLiteral("de"))
{
    const QJsonObject root {{"code", code}, {"name", "Deutsch"}, {"translations", QJsonObject {{kProbe, "DE"}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The lines of stderr that name the path; the platform's own warnings
// share the stream.
QStringList linesNaming(const QByteArray& errors, const QString& path)
{
    QStringList lines;
    for (const QByteArray& line : errors.split('\n')) {
        // The tests pass their temporary root as the path, which does not turn up in unrelated
        // warnings.
        if (line.contains(path.toUtf8()))
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

// A link's contents are its target.
enum class Entry { File, Folder, Fifo, Link };

// One thing to place in a languages folder before the start. The contents matter for files and
// links; folders and FIFOs ignore them.
struct Installed {
    const char* folder; // "program" or "data"
    QString fileName;
    Entry kind;
    QByteArray contents;
};

struct Case {
    const char* name;
    QList<Installed> entries;
    // The file the line names, relative to the test's root; empty when the
    // start has nothing to tell.
    QString named;
    // Matched as a part of the line, so a cause can stop before wording that comes from elsewhere,
    // such as the detail after "it is not JSON: ".
    QString cause;
    QString shownProbe;
};

// Loaded translations belong to the whole process, while the folders belong to one root. A test
// must therefore set root before it calls install() or startWithLanguage().
class LanguageFileReport : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Loading from an empty folder replaces the German texts and the recorded problems, so the
        // next test does not inherit them.
        const QTemporaryDir empty;
        loadTranslations(empty.path(), empty.path());
    }

    QString program() const { return root->filePath(QStringLiteral("program")); }
    QString data() const { return root->filePath(QStringLiteral("data")); }

    // A failed assertion in here ends this function but not the test that called it, which goes on
    // with the entry missing.
    void install(const Installed& entry) const
    {
        const QString folder = QDir(entry.folder == QLatin1String("program") ? program() : data())
                                   .filePath(QStringLiteral("languages"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(entry.fileName);
        switch (entry.kind) {
        case Entry::File: {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(entry.contents), entry.contents.size());
            break;
        }
        case Entry::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Entry::Fifo:
            // A plain blocking open of a FIFO waits until a writer comes, so this entry also shows
            // that the file's type is checked before it is opened for reading.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Entry::Link:
            // The target is stored as text and resolved on opening, so "/proc/self/mem" means the
            // memory of whichever process reads it.
            ASSERT_TRUE(QFile::link(QString::fromUtf8(entry.contents), path));
            break;
        }
    }

    // As the program starts with --data: first with the default data
    // directory beside the program, then with the given one.
    void startWithLanguage(const QString& language) const
    {
        ASSERT_TRUE(QDir().mkpath(data()));
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // language to disk before the loads below read it.
        QSettings(QDir(data()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("ui/language"), language);
        // The two loads look in the same program folder, so a broken file there is met twice. The
        // report must still name it once, which the line count in the test checks.
        loadTranslations(program(), QDir(program()).filePath(QStringLiteral("data")));
        loadTranslations(program(), data());
    }

    std::unique_ptr<QTemporaryDir> root;
};

TEST_F(LanguageFileReport, EachUnusableFileIsToldOnceWithItsCause)
{
    // Spaces after the closing brace are valid JSON, so size is the one thing wrong with this
    // file: 2 MiB is 2097152 bytes, and the padding brings it to 2097153.
    const QByteArray overLimit = germanFile() + QByteArray(kLimit + 1 - germanFile().size(), ' ');
    // A file that cannot be used leaves the English probe on screen. The row with a broken fr.json
    // differs: the problem is told although German was chosen and is shown. In the row without any
    // file, the one line names the program's path first, and that is the path looked for.
    const Case cases[] = {
        {"not JSON, beside the program", {{"program", QStringLiteral("de.json"), Entry::File, R"({"code": "de",)"}},
            QStringLiteral("program/languages/de.json"), QStringLiteral(": it is not JSON: "), kProbeEnglish},
        {"one byte over 2 MiB", {{"data", QStringLiteral("de.json"), Entry::File, overLimit}},
            QStringLiteral("data/languages/de.json"), QStringLiteral(": the file is larger than 2 MiB."), kProbeEnglish},
        {"a folder", {{"data", QStringLiteral("de.json"), Entry::Folder, {}}},
            QStringLiteral("data/languages/de.json"), QStringLiteral(": it is not a regular file."), kProbeEnglish},
        {"a FIFO", {{"data", QStringLiteral("DE.JSON"), Entry::Fifo, {}}},
            QStringLiteral("data/languages/DE.JSON"), QStringLiteral(": it is not a regular file."), kProbeEnglish},
        // The process's memory from offset 0 is a regular file whose reading
        // fails, for a user that may read every file.
        {"a file whose reading fails", {{"data", QStringLiteral("de.json"), Entry::Link, "/proc/self/mem"}},
            QStringLiteral("data/languages/de.json"), QStringLiteral(": the file cannot be read ("),
            kProbeEnglish},
        {"no code", {{"data", QStringLiteral("de.json"), Entry::File, R"({"name":"Deutsch","translations":{}})"}},
            QStringLiteral("data/languages/de.json"), QStringLiteral(": it has no \"code\" string."), kProbeEnglish},
        {"no name", {{"data", QStringLiteral("de.json"), Entry::File, R"({"code":"de","translations":{}})"}},
            QStringLiteral("data/languages/de.json"), QStringLiteral(": it has no \"name\" string."), kProbeEnglish},
        {"no translations", {{"data", QStringLiteral("de.json"), Entry::File, R"({"code":"de","name":"Deutsch"})"}},
            QStringLiteral("data/languages/de.json"), QStringLiteral(": it has no \"translations\" object."),
            kProbeEnglish},
        {"the code of another language",
            {{"data", QStringLiteral("de.json"), Entry::File, germanFile(QStringLiteral("De-CH"))}},
            QStringLiteral("data/languages/de.json"),
            QStringLiteral(": its code \"De-CH\" does not match the file name."), kProbeEnglish},
        {"no file of the chosen language at all", {},
            QStringLiteral("program/languages/de.json"), QStringLiteral("There is no language file for \"de\""),
            kProbeEnglish},
        {"a broken file of another language beside a good one",
            {{"data", QStringLiteral("de.json"), Entry::File, germanFile()},
                {"data", QStringLiteral("fr.json"), Entry::File, "fr"}},
            QStringLiteral("data/languages/fr.json"), QStringLiteral(": it is not JSON: "), QStringLiteral("DE")},
        {"only good files", {{"data", QStringLiteral("de.json"), Entry::File, germanFile()}}, {}, {},
            QStringLiteral("DE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root per row removes the previous folder with its files, so no entry carries
        // over.
        root = std::make_unique<QTemporaryDir>();
        for (const Installed& entry : c.entries)
            install(entry);
        startWithLanguage(QStringLiteral("de"));

        // Owns the message box, which is how findChild() reaches it and why it is gone before the
        // next row. The window itself is not shown.
        QWidget mainWindow;
        const QByteArray errors = stderrOf([&] { reportLanguageFileProblems(&mainWindow); });
        auto* box = mainWindow.findChild<QMessageBox*>(QStringLiteral("languageFileDialog"));
        EXPECT_EQ(translateText(kProbe), c.shownProbe);
        // The choice stays "de" even when English had to be shown in its place.
        EXPECT_EQ(requestedLanguage(), QStringLiteral("de"));
        if (c.named.isEmpty()) {
            EXPECT_EQ(linesNaming(errors, root->path()), QStringList()) << errors.toStdString();
            EXPECT_EQ(box, nullptr);
            continue;
        }
        const QStringList lines = linesNaming(errors, root->path());
        // Must stop the row on failure, because first() below needs a non-empty list.
        ASSERT_EQ(lines.size(), 1) << errors.toStdString();
        const QString line = lines.first();
        EXPECT_TRUE(line.contains(root->filePath(c.named))) << line.toStdString();
        EXPECT_TRUE(line.contains(c.cause)) << line.toStdString();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), line);
        EXPECT_TRUE(box->isVisible());
        // The report must not hold up the start: the call has already returned with the box still
        // open, and the main window stays usable beside it.
        EXPECT_FALSE(box->isModal());
    }
}

// The missing language names every place it was looked for; without a main
// window the problems go to stderr alone.
TEST_F(LanguageFileReport, AMissingLanguageNamesBothFoldersAndNeedsNoWindow)
{
    root = std::make_unique<QTemporaryDir>();
    startWithLanguage(QStringLiteral("pt-BR"));
    const QStringList lines = linesNaming(stderrOf([] { reportLanguageFileProblems(nullptr); }), root->path());
    // The choice "pt-BR" is looked for in lower case with an underscore, as pt_br.json. The split
    // merely turns the expected text into a list of one line.
    EXPECT_EQ(lines,
        QStringLiteral("There is no language file for \"pt_br\" (looked for %1, %2); the built-in texts are shown.")
            .arg(root->filePath(QStringLiteral("program/languages/pt_br.json")),
                root->filePath(QStringLiteral("data/languages/pt_br.json")))
            .split(QLatin1Char('\n')));
    EXPECT_EQ(currentLanguageCode(), QStringLiteral("en"));
}

// A region the files lack is served by its language, and the system's
// language is never looked for by name: neither is a problem.
TEST_F(LanguageFileReport, AFallBackThatServesTheChoiceIsNoProblem)
{
    // With de.json as the one installed file, "de_AT" falls back to it and "en_GB" to the built-in
    // English.
    for (const QString& language : {QStringLiteral("de_AT"), QStringLiteral("system"), QStringLiteral("en_GB")}) {
        root = std::make_unique<QTemporaryDir>();
        install({"data", QStringLiteral("de.json"), Entry::File, germanFile()});
        startWithLanguage(language);
        EXPECT_EQ(languageFileProblems(), QStringList()) << language.toStdString();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is created, so this has to come
    // first. The tests then run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Message boxes are widgets and need a full QApplication, which must outlive the tests.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
