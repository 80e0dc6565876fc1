/*
 * Exercises the storage of debugger projects: reading, writing, the JSON text itself, and the
 * check for a project that holds nothing. Most tests take the text of sampleDebugProject(), change
 * it through a parsed JSON edit or a byte replacement, save it in a temporary folder and compare
 * the outcome with a project or a full message. An empty error string stands for success
 * throughout. The byte replacements rely on the compact, key-sorted text and on particular values
 * in the sample, so changing the sample or the text layout can leave them matching nothing.
 */
#include "debug/debug_project.h"

#include "debug_project_fixture.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Order counts, since entries are compared index by index. The id, the enabled flag and the hit
// count are checked beside sameRule(), so a difference in any of them makes the lists unequal.
bool sameBreakpoints(const QList<DebugBreakpoint>& a, const QList<DebugBreakpoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || !a[i].sameRule(b[i]) || a[i].enabled != b[i].enabled || a[i].hits != b[i].hits)
            return false;
    }
    return true;
}

// Uses EXPECT rather than ASSERT, so one run reports each part that differs instead of stopping at
// the first.
void expectEqualProjects(const DebugProject& a, const DebugProject& b)
{
    EXPECT_EQ(a.game, b.game);
    EXPECT_TRUE(sameBreakpoints(a.breakpoints, b.breakpoints));
    EXPECT_EQ(a.symbols, b.symbols);
    EXPECT_EQ(a.watches, b.watches);
}

class DebugProjectFileTest : public ::testing::Test {
protected:
    // The default name means that repeated readText() calls in one test overwrite the same file.
    QString path(const char* name = "p.vcdbg") const { return m_folder.filePath(QString::fromLatin1(name)); }

    // Writes text and reads it as a project; the message of a refusal.
    QString readText(const QByteArray& text, DebugProject* out = nullptr)
    {
        EXPECT_TRUE(writeBytes(path(), text));
        DebugProject project;
        QString error;
        const bool ok = readDebugProject(path(), project, error);
        // Ties the return value to the message: success must leave the error empty and a refusal
        // must fill it. This lets callers compare with QString() to mean success.
        EXPECT_EQ(ok, error.isEmpty()) << error.toStdString();
        // The project is handed out after a refusal too, so a caller has to check the returned
        // message before using it.
        if (out)
            *out = project;
        return error;
    }

    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder,
    // which is removed with the fixture.
    QTemporaryDir m_folder;
};

QByteArray sampleText()
{
    return debugProjectToJson(sampleDebugProject());
}

// The sample's text with one JSON edit made on the parsed root.
template <typename Edit>
QByteArray editedText(Edit edit)
{
    // Parsing and writing again keeps the layout of the sample, because QJsonObject orders its
    // keys and the compact form adds no spaces. Edits that depend on the spelling of a number
    // cannot go this way, as parsing loses it.
    QJsonObject root = QJsonDocument::fromJson(sampleText()).object();
    edit(root);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// index counts from zero, while the messages count from one: a bad member set at index 1 is
// reported as №2.
void setBreakpointMember(QJsonObject& root, int index, const QString& key, const QJsonValue& value)
{
    // Qt's JSON getters return copies, so the changed breakpoint must be put back into the array
    // and the array back into the root. Without both steps the edit would be lost.
    QJsonArray breakpoints = root.value(QStringLiteral("breakpoints")).toArray();
    QJsonObject breakpoint = breakpoints.at(index).toObject();
    breakpoint.insert(key, value);
    breakpoints.replace(index, breakpoint);
    root.insert(QStringLiteral("breakpoints"), breakpoints);
}

// The tests compare these texts whole, so a new wording in the reader has to be repeated here.
const QString kBadFormat = QStringLiteral("Некорректный формат проекта отладчика.");
const QString kBadVersion = QStringLiteral("Версия проекта отладчика не поддерживается.");
const QString kBadShape = QStringLiteral("Некорректные параметры проекта отладчика.");
// 2 MiB is 2 * 1024 * 1024 = 2097152 bytes, the number used in the size test.
const QString kTooLarge = QStringLiteral("Файл проекта отладчика превышает 2 МиБ.");

TEST_F(DebugProjectFileTest, ARoundTripIsEqualButForHitsAndWritesCompactSortedVersionTwo)
{
    const DebugProject written = sampleDebugProject();
    QString error;
    ASSERT_TRUE(writeDebugProject(path(), written, error)) << error.toStdString();
    const QByteArray text = fileBytes(path());
    // ignoreHits is 2^64 - 1 and is stored as a string, since a JSON number held as a double is
    // exact only up to 2^53. The members stand in alphabetical order, and the hit count is not
    // among them.
    EXPECT_TRUE(text.startsWith("{\"breakpoints\":[{\"condition\":\"d0 == 3\",\"cpu\":1,\"enabled\":true,\"events\":1,"
                                "\"first\":512,\"id\":1,\"ignoreHits\":\"18446744073709551615\",\"last\":767,"
                                "\"oneShot\":false}"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(",\"format\":\"VimoCorvisioDebugProject\",\"game\":"));
    EXPECT_TRUE(text.contains("{\"address\":56,\"bookmarked\":false,\"comment\":\"vblank\",\"cpu\":2,\"label\":\"\","
                              "\"offset\":56,\"source\":3}"));
    // The offset 4294967292 is 2^32 - 4, so with a width of 4 this watch ends exactly at the top
    // of the 32-bit range.
    EXPECT_TRUE(text.endsWith(",\"version\":2,\"watches\":[{\"domain\":2,\"format\":1,\"id\":1,\"instance\":0,"
                              "\"name\":\"lives\",\"offset\":16,\"order\":1,\"width\":2},{\"domain\":18,\"format\":3,"
                              "\"id\":9,\"instance\":1,\"name\":\"\",\"offset\":4294967292,\"order\":2,\"width\":4}]}"))
        << text.toStdString();
    EXPECT_FALSE(text.contains('\n'));

    DebugProject read;
    ASSERT_TRUE(readDebugProject(path(), read, error)) << error.toStdString();
    DebugProject expected = written;
    // Hits are not stored and come back as zero, so the expected copy is cleared before the
    // comparison.
    for (DebugBreakpoint& breakpoint : expected.breakpoints)
        breakpoint.hits = 0;
    expectEqualProjects(read, expected);
}

TEST_F(DebugProjectFileTest, VersionOneSymbolsReadUnboundAndAreWrittenBackAsVersionTwo)
{
    // Version 1 symbols have five members, without offset and source.
    const QByteArray text = "{\"format\":\"VimoCorvisioDebugProject\",\"version\":1,\"game\":\"g\",\"breakpoints\":[],"
                            "\"symbols\":[{\"cpu\":1,\"address\":512,\"label\":\"a\",\"comment\":\"\","
                            "\"bookmarked\":false}],\"watches\":[]}";
    DebugProject read;
    ASSERT_EQ(readText(text, &read), QString());
    ASSERT_EQ(read.symbols.size(), 1);
    // The last two zeros are what the reader fills in for the members that version 1 lacks.
    EXPECT_EQ(read.symbols[0], (DebugProjectSymbol {1, 512, QStringLiteral("a"), QString(), false, 0, 0}));
    QString error;
    ASSERT_TRUE(writeDebugProject(path("again.vcdbg"), read, error));
    // The writer puts out version 2 whatever version the project was read from, and the filled-in
    // zeros become real members.
    EXPECT_TRUE(fileBytes(path("again.vcdbg")).contains("\"offset\":0,\"source\":0}],\"version\":2,"));
}

TEST_F(DebugProjectFileTest, TheSizeLimitIsCountedBeforeParsing)
{
    QByteArray text = sampleText();
    // Trailing spaces are valid JSON whitespace, so the padding changes the size and nothing else.
    text.append(QByteArray(2097152 - text.size(), ' '));
    ASSERT_EQ(text.size(), 2097152);
    EXPECT_EQ(readText(text), QString());
    // The limit is inclusive: 2097152 bytes are read, 2097153 are refused.
    text.append(' ');
    EXPECT_EQ(readText(text), kTooLarge);
    // Not JSON at all: still the size message, so nothing was parsed.
    EXPECT_EQ(readText(QByteArray(2097153, 'x')), kTooLarge);
}

TEST_F(DebugProjectFileTest, RefusedTextsGiveTheirMessage)
{
    // Works on the bytes because a parsed edit would write 1.0 back as plain 1. The unknown member
    // would also break the watch's shape, so getting the format message shows that the spelling of
    // numbers is checked before the watches are.
    const auto withExtraWatchMember = [](const char* number) {
        QByteArray text = sampleText();
        text.replace("\"width\":4}", QByteArray("\"width\":4,\"x\":") + number + "}");
        return text;
    };
    const struct {
        const char* name;
        QByteArray text;
        QString message;
    } cases[] = {
        {"empty file", QByteArray(), kBadFormat},
        {"not json", "{\"format\":", kBadFormat},
        {"array root", "[]", kBadFormat},
        {"fraction outside strings", withExtraWatchMember("1.0"), kBadFormat},
        {"exponent outside strings", withExtraWatchMember("1e3"), kBadFormat},
        {"upper-case exponent", withExtraWatchMember("2E1"), kBadFormat},
        {"other format", editedText([](QJsonObject& r) { r.insert(QStringLiteral("format"), QStringLiteral("x")); }),
         kBadFormat},
        {"version 3", editedText([](QJsonObject& r) { r.insert(QStringLiteral("version"), 3); }), kBadVersion},
        {"version as string", editedText([](QJsonObject& r) { r.insert(QStringLiteral("version"), QStringLiteral("2")); }),
         kBadVersion},
        {"no version", editedText([](QJsonObject& r) { r.remove(QStringLiteral("version")); }), kBadVersion},
        {"seventh member", editedText([](QJsonObject& r) { r.insert(QStringLiteral("extra"), 0); }), kBadShape},
        {"null game", editedText([](QJsonObject& r) { r.insert(QStringLiteral("game"), QJsonValue::Null); }), kBadShape},
        {"version 2 with five-member symbols",
         editedText([](QJsonObject& r) {
             // This is the version 1 shape under version 2. Together with the next case it shows
             // that the symbol shape must match the stated version in both directions.
             r.insert(QStringLiteral("symbols"), QJsonArray {QJsonObject {{QStringLiteral("cpu"), 1},
                                                                          {QStringLiteral("address"), 1},
                                                                          {QStringLiteral("label"), QStringLiteral("a")},
                                                                          {QStringLiteral("comment"), QString()},
                                                                          {QStringLiteral("bookmarked"), false}}});
         }),
         kBadShape},
        {"version 1 with seven-member symbols",
         editedText([](QJsonObject& r) { r.insert(QStringLiteral("version"), 1); }), kBadShape},
        {"empty ignoreHits in breakpoint 2",
         editedText([](QJsonObject& r) { setBreakpointMember(r, 1, QStringLiteral("ignoreHits"), QString()); }),
         QStringLiteral("Некорректная точка останова №2.")},
        {"ignoreHits as a number",
         editedText([](QJsonObject& r) { setBreakpointMember(r, 1, QStringLiteral("ignoreHits"), 3); }),
         QStringLiteral("Некорректная точка останова №2.")},
        {"ignoreHits of 2^64",
         editedText([](QJsonObject& r) {
             // 2^64 is one more than the largest quint64, so the conversion must fail rather than
             // wrap to 0.
             setBreakpointMember(r, 0, QStringLiteral("ignoreHits"), QStringLiteral("18446744073709551616"));
         }),
         QStringLiteral("Некорректная точка останова №1.")},
        {"ignoreHits with a sign",
         editedText([](QJsonObject& r) { setBreakpointMember(r, 0, QStringLiteral("ignoreHits"), QStringLiteral("+1")); }),
         QStringLiteral("Некорректная точка останова №1.")},
        {"negative address",
         editedText([](QJsonObject& r) { setBreakpointMember(r, 0, QStringLiteral("first"), -1); }),
         QStringLiteral("Некорректная точка останова №1.")},
        {"address of 2^32",
         editedText([](QJsonObject& r) { setBreakpointMember(r, 1, QStringLiteral("last"), 4294967296.0); }),
         QStringLiteral("Некорректная точка останова №2.")},
        {"watch format 4",
         [] {
             QByteArray text = sampleText();
             // Of the two sample watches only the second has format 3, hence the message about №2.
             text.replace("\"format\":3,", "\"format\":4,");
             return text;
         }(),
         QStringLiteral("Некорректное наблюдение №2.")},
        {"lone surrogate in the game name",
         [] {
             QByteArray text = sampleText();
             // The doubled backslash puts the JSON escape itself into the file. It is a high
             // surrogate followed by the letter T instead of a low surrogate, so it forms no valid
             // character.
             text.replace("\"game\":\"Toy", "\"game\":\"\\ud800Toy");
             return text;
         }(),
         QStringLiteral("Некорректное название игры в проекте отладчика.")},
        {"duplicate breakpoint id",
         editedText([](QJsonObject& r) { setBreakpointMember(r, 1, QStringLiteral("id"), 1); }),
         QStringLiteral("Некорректная точка останова №2.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readText(c.text), c.message) << c.name;
}

// Counterpart of the fraction and exponent cases above: the same characters must pass when they
// stand inside a string.
TEST_F(DebugProjectFileTest, NumberLikeTextInsideStringsAndLongDigitStringsPass)
{
    DebugProject read;
    ASSERT_EQ(readText(sampleText(), &read), QString());
    EXPECT_EQ(read.symbols[0].comment, QStringLiteral("entry 1.0e2"));
    const QByteArray escapedQuote = editedText([](QJsonObject& r) {
        // The value holds a backslash, a quote, 1.5 and another quote. A scan that misjudged the
        // escapes would believe the string had ended and take 1.5 for a number outside it.
        setBreakpointMember(r, 0, QStringLiteral("condition"), QStringLiteral("\\\" 1.5 \"e2"));
    });
    EXPECT_EQ(readText(escapedQuote), QString());
    const QByteArray leadingZeros = editedText([](QJsonObject& r) {
        setBreakpointMember(r, 0, QStringLiteral("ignoreHits"), QStringLiteral("00000000000000000001"));
    });
    ASSERT_EQ(readText(leadingZeros, &read), QString());
    // Leading zeros are accepted, and the text is read as the number 1.
    EXPECT_EQ(read.breakpoints[0].ignoreHits, 1u);
    EXPECT_EQ(read.breakpoints[0].hits, 0u);
}

TEST_F(DebugProjectFileTest, AFailedReadLeavesTheCallersProjectAlone)
{
    QByteArray text = sampleText();
    // Width 3 is invalid and sits in the last watch of the file. A reader that filled the caller's
    // project while going through the text would be caught here.
    text.replace("\"width\":4}", "\"width\":3}");
    ASSERT_TRUE(writeBytes(path(), text));
    DebugProject project = sampleDebugProject();
    // Apart from hits the project equals the file's content, so the game name is changed to make
    // an overwrite visible.
    project.game = QStringLiteral("kept");
    QString error;
    EXPECT_FALSE(readDebugProject(path(), project, error));
    EXPECT_EQ(error, QStringLiteral("Некорректное наблюдение №2."));
    EXPECT_EQ(project.game, QStringLiteral("kept"));
    expectEqualProjects(project, [] {
        DebugProject p = sampleDebugProject();
        p.game = QStringLiteral("kept");
        return p;
    }());

    EXPECT_FALSE(readDebugProject(path("missing.vcdbg"), project, error));
    EXPECT_EQ(error, QStringLiteral("Файл проекта отладчика недоступен."));
    // A folder in place of a file gives the same message as a missing file.
    EXPECT_FALSE(readDebugProject(m_folder.path(), project, error));
    EXPECT_EQ(error, QStringLiteral("Файл проекта отладчика недоступен."));
    EXPECT_EQ(project.game, QStringLiteral("kept"));
}

TEST_F(DebugProjectFileTest, WriteFailuresLeaveTheOldFileAndNoTemporaryFile)
{
    QString error;
    EXPECT_FALSE(writeDebugProject(m_folder.filePath(QStringLiteral("missing/p.vcdbg")), sampleDebugProject(), error));
    // Only the beginning is compared, because the text goes on inside the parentheses.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось сохранить проект отладчика ("))) << error.toStdString();

    DebugProject invalid = sampleDebugProject();
    // An invalid project is refused with the reader's own message, and no file may appear at the
    // path.
    invalid.watches[1].width = 3;
    EXPECT_FALSE(writeDebugProject(path(), invalid, error));
    EXPECT_EQ(error, QStringLiteral("Некорректное наблюдение №2."));
    EXPECT_FALSE(QFile::exists(path()));

    // The old content need not be a project, since only its bytes are compared afterwards.
    const QByteArray old = "old project bytes";
    ASSERT_TRUE(writeBytes(path(), old));
    DebugProject large = sampleDebugProject();
    // At close to 100 bytes per symbol this gives nearly 400 KB of text, far above the 4096 bytes
    // allowed below yet under the 2 MiB limit, so it is the write that fails and not a size check.
    for (quint32 i = 0; i < 4000; ++i)
        large.symbols.append({1, 0x10000 + i, QStringLiteral("label%1").arg(i), QString(), false, 0, 0});
    // A file size limit makes the write short also for a superuser.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it first
    // turns the event into an ordinary write error.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary user may raise the soft
    // one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the handler are restored, because both
    // apply to the whole process and would also affect test output and later tests.
    const bool written = writeDebugProject(path(), large, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось сохранить проект отладчика ("))) << error.toStdString();
    EXPECT_EQ(fileBytes(path()), old);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // noticed.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("p.vcdbg")});
}

// A project holds something when any one list has an entry; its game name
// alone is nothing.
TEST(DebugProjectContent, AnyBreakpointSymbolOrWatchIsSomethingAndTheGameNameIsNot)
{
    const DebugProject sample = sampleDebugProject();
    DebugProject named;
    named.game = sample.game;
    // Each project below adds one entry to the named one, so that entry alone decides the answer.
    DebugProject breakpoint = named;
    breakpoint.breakpoints = {sample.breakpoints.first()};
    DebugProject symbol = named;
    symbol.symbols = {sample.symbols.first()};
    DebugProject watch = named;
    watch.watches = {sample.watches.first()};
    const struct {
        const char* name;
        DebugProject project;
        bool nothing;
    } cases[] = {
        {"empty", DebugProject(), true}, {"a game name", named, true},     {"a breakpoint", breakpoint, false},
        {"a symbol", symbol, false},     {"a watch", watch, false},        {"everything", sample, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holdsNothing(c.project), c.nothing) << c.name;
}

} // namespace
