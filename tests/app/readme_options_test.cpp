// Every option the README shows, run on the built program: the README names
// no option the program lacks, --help lists them all, and each one does what
// the README's table says when it is used.
#include "program_runner.h"
#include "toy_games.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Collects the distinct option names the README mentions. A README that cannot be opened gives an
// empty set rather than a failure, so callers have to check for an option they know is there, as
// the test does with --core.
QSet<QString> readmeOptions()
{
    QFile file(QStringLiteral(VC_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The lookbehind refuses a match inside a longer word or a run of dashes, so a table rule such
    // as ----- gives nothing. The name has to start and end with a letter: --smoke-test is taken
    // whole, while a one-letter name such as --x is not matched.
    static const QRegularExpression option(QStringLiteral(R"((?<![\w-])--[a-z][a-z-]*[a-z])"));
    QSet<QString> options;
    for (const QRegularExpressionMatch& match : option.globalMatch(QString::fromUtf8(file.readAll())))
        options.insert(match.captured());
    return options;
}

struct OptionRun {
    QString option;
    QStringList arguments;
    int exitCode;
    // What else the run must show; empty when the exit code says it all.
    std::function<void(const ProgramRun&)> check;
};

class ReadmeOptionsTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    // These paths are built from work, which therefore has to be declared before them. filePath
    // only joins names, so nothing exists at them until a run or the test creates it.
    QString data = work.filePath(QStringLiteral("data"));
    QString game = work.filePath(QStringLiteral("demo.md"));
    QString shot = work.filePath(QStringLiteral("shot.png"));

    QStringList smoke(const QStringList& more) const
    {
        return QStringList {QStringLiteral("--data"), data, QStringLiteral("--smoke-test")} + more;
    }

    // The checks capture this and read the fixture's paths when called, so the entries must not
    // outlive the fixture. The option set is local and is therefore captured by value.
    std::vector<OptionRun> runs() const
    {
        const QSet<QString> options = readmeOptions();
        return {
            {QStringLiteral("--help"), {QStringLiteral("--help")}, 0,
                [options](const ProgramRun& run) {
                    for (const QString& option : options)
                        EXPECT_TRUE(run.output.contains(option.toUtf8())) << option.toStdString() << " not in --help";
                }},
            {QStringLiteral("--version"), {QStringLiteral("--version")}, 0,
                [](const ProgramRun& run) { EXPECT_TRUE(run.output.startsWith("Vimo Corvisio ")) << run.output.constData(); }},
            {QStringLiteral("--core"), smoke({QStringLiteral("--core"), standInCore(), game}), 0, {}},
            {QStringLiteral("--data"), smoke({}), 0,
                [this](const ProgramRun&) { EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/settings.ini"))); }},
            {QStringLiteral("--smoke-test"), smoke({}), 0, {}},
            {QStringLiteral("--screenshot"), smoke({QStringLiteral("--screenshot"), shot}), 0,
                [this](const ProgramRun&) { EXPECT_GT(QFileInfo(shot).size(), 0); }},
            {QStringLiteral("--fullscreen"), smoke({QStringLiteral("--fullscreen")}), 0, {}},
            {QStringLiteral("--osd-demo"), smoke({QStringLiteral("--osd-demo")}), 0, {}},
            {QStringLiteral("--smoke-fullscreen-keys"),
                smoke({QStringLiteral("--fullscreen"), QStringLiteral("--smoke-fullscreen-keys")}), 0, {}},
            // Ten seconds of measuring are another test's; here the parser
            // takes the option and the run ends at the option check (an
            // unknown option would end with 1).
            {QStringLiteral("--performance-check"),
                {QStringLiteral("--performance-check"), QStringLiteral("--screenshot"), shot}, 2,
                [](const ProgramRun& run) {
                    EXPECT_TRUE(run.errors.contains("--screenshot requires --smoke-test")) << run.errors.constData();
                }},
        };
    }
};

TEST_F(ReadmeOptionsTest, EveryOptionTheReadmeShowsIsRunAndDoesWhatItSays)
{
    ASSERT_TRUE(writeDemoGame(game));
    const QSet<QString> shown = readmeOptions();
    ASSERT_TRUE(shown.contains(QStringLiteral("--core"))) << "README.md not read";
    QSet<QString> covered;
    for (const OptionRun& entry : runs()) {
        // An entry counts as covered even when the README does not show it and the run is skipped.
        // The final comparison thus fails in one direction: for an option that is shown but has no
        // entry.
        covered.insert(entry.option);
        if (!shown.contains(entry.option))
            continue;
        SCOPED_TRACE(entry.arguments.join(u' ').toStdString());
        const ProgramRun run = runProgram(entry.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, entry.exitCode) << run.errors.toStdString();
        if (entry.check)
            entry.check(run);
    }
    // subtract changes the set it is called on, so it works on a copy of shown. Sorting makes the
    // failure text stable, as a QSet has no fixed order.
    QStringList unknown = QSet<QString>(shown).subtract(covered).values();
    unknown.sort();
    EXPECT_EQ(unknown.join(u' ').toStdString(), "") << "options the README shows that this test does not run";
}

} // namespace
