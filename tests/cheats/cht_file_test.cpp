/*
 * Runs the .cht reader and writer against real files in a temporary directory and compares
 * results, warnings and error texts exactly. Most tests send bytes through a fixture helper that
 * writes a file and imports it; the encoding and size tests stop at the decoding step, and the
 * export tests go the other way and read the written file back. The tests separate two levels of
 * failure: a fatal one returns an error and leaves the result alone, while a bad record is counted
 * as skipped, usually with a warning, and its neighbours still import. Because texts are compared
 * literally, a changed message breaks these tests as surely as changed behaviour.
 */
#include "cheats/cht_file.h"

#include "cheats/cheat_codes.h"
#include "media/qt_printers.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// GoogleTest builds a new fixture object for each test, so each test starts with an empty
// directory that is deleted together with the object.
class ChtFileTest : public ::testing::Test {
protected:
    // Calls without a name share in.cht, so a loop over cases keeps replacing one file. Finish
    // with one input before writing the next, since the returned paths are equal.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("in.cht")) const
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    // Names a place in the directory without creating anything, which suits both the missing-file
    // case and export targets.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Imports bytes for the system; the failure text, or empty.
    QString import(const QByteArray& bytes, ChtImportResult& result, int system = kCheatSystemMegaDrive) const
    {
        QString error;
        const bool ok = importChtFile(write(bytes), system, result, error);
        // Ties the two ways of reporting together: success goes with an empty text and failure
        // with a filled one. Callers can therefore look at the text alone.
        EXPECT_EQ(ok, error.isEmpty()) << error.toStdString();
        return error;
    }

    // For input that has to import. The check is an EXPECT because GoogleTest's ASSERT macros need
    // a void function, so after a failure the result is still returned; callers assert the list's
    // size before they index into it.
    ChtImportResult imported(const QByteArray& bytes, int system = kCheatSystemMegaDrive) const
    {
        ChtImportResult result;
        const QString error = import(bytes, result, system);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return result;
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(ChtFileTest, FatalConditionsFailTheWholeImport)
{
    const struct {
        QByteArray file;
        QString error;
    } cases[] = {
        {"cheats = 2\n", QStringLiteral("Файл не похож на RetroArch .cht: отсутствуют записи cheats.")},
        {"# only a comment\n", QStringLiteral("Файл не похож на RetroArch .cht: отсутствуют записи cheats.")},
        {"cheats = 1\n\ncheat0_code = \"FF0000:0001\"\ncheat0_desc = \"open\n",
         QStringLiteral("Строка 4: неверная запись RetroArch .cht.")},
        {"cheats = 1\nno equals sign\n", QStringLiteral("Строка 2: неверная запись RetroArch .cht.")},
        {"cheats = 1\n= value\n", QStringLiteral("Строка 2: неверная запись RetroArch .cht.")},
        {"cheats = 1\ncheat0_desc = \"a\" trailing\n", QStringLiteral("Строка 2: неверная запись RetroArch .cht.")},
        {"cheats = 1\ncheat0_desc = \"a\\\"\n", QStringLiteral("Строка 2: неверная запись RetroArch .cht.")},
        {"cheats = 1\ncheat4096_code = \"x\"\n", QStringLiteral("Строка 2: индекс чита вне диапазона 0–4095.")},
        {"cheats = 1\ncheat99999999999_code = \"x\"\n",
         QStringLiteral("Строка 2: индекс чита вне диапазона 0–4095.")},
        {"cheats = 4097\n", QStringLiteral("Неверное число cheats в файле RetroArch .cht.")},
        {"cheats = -1\n", QStringLiteral("Неверное число cheats в файле RetroArch .cht.")},
        {"cheats =\n", QStringLiteral("Неверное число cheats в файле RetroArch .cht.")},
        {"cheats = 1\ncheats = 1\n", QStringLiteral("Неверное число cheats в файле RetroArch .cht.")},
    };
    for (const auto& c : cases) {
        ChtImportResult result;
        // A marker that differs from the default, so that a reset of the result before a failing
        // return would show up below.
        result.skipped = 77;
        EXPECT_EQ(import(c.file, result), c.error) << c.file.toStdString();
        EXPECT_EQ(result.skipped, 77) << "the result stays untouched";
    }
}

TEST_F(ChtFileTest, ZeroCheatsImportNothing)
{
    // A count of zero is a valid file with nothing in it; what makes an import fail is a missing
    // or malformed count.
    const ChtImportResult result = imported("cheats = 0\n");
    EXPECT_TRUE(result.cheats.isEmpty());
    EXPECT_EQ(result.skipped, 0);
    EXPECT_TRUE(result.warnings.isEmpty());
}

TEST_F(ChtFileTest, RecordsImportDisabledInIndexOrderWithWarnings)
{
    // Each record stands for one rule. Keys match without regard to case, so CHEAT5_DESC and
    // cheat5_code form one record. A handler of 1 rejects its record while a quoted "0" is
    // accepted, and a second code for cheat 8 makes that record ambiguous. The unknown field of
    // cheat 9 passes without a warning, unlike the misspelt enable field of cheat 2.
    const QByteArray file = "cheats = 4\n"
                            "CHEAT5_DESC = \"Five\"\n"
                            "cheat5_code = \"ff0010:0001\"\n"
                            "cheat5_enable = true\n"
                            "; comment\n"
                            "cheat2_desc = \"He said \"hi\"\" # note\n"
                            "cheat2_code = ABCD-EFGH # raw value\n"
                            "cheat2_enanble = true\n"
                            "cheat3_code = \"FF0000:0002\n"
                            "cheat7_code = \"FF0000:0003\"\n"
                            "cheat7_handler = 1\n"
                            "cheat8_code = \"FF0000:0004\"\n"
                            "cheat8_code = \"FF0000:0005\"\n"
                            "cheat9_code = \"FF0000:0006\"\n"
                            "cheat9_handler = \"0\"\n"
                            "cheat9_unknown = whatever\n";
    const ChtImportResult result = imported(file);
    // The order follows the index (2, 5, 9), not the place in the file, where 5 comes first. The
    // flag is false throughout, even for cheat 5 with its enable = true. The replacement name
    // counts from one, so index 9 becomes number 10, whereas warnings quote the index as written
    // in the file.
    const CheatList expected {
        {QStringLiteral("ABCD-EFGH"), QStringLiteral("He said \"hi\""), false},
        {QStringLiteral("FF0010:0001"), QStringLiteral("Five"), false},
        {QStringLiteral("FF0000:0006"), QStringLiteral("Чит 10"), false},
    };
    EXPECT_EQ(result.cheats, expected);
    // Cheats 3, 7 and 8. Together with the three imported ones they make the 6 found records that
    // the first warning sets against the declared 4.
    EXPECT_EQ(result.skipped, 3);
    // The count mismatch comes first, then the warnings by rising index. Letter case corrected in
    // a code, as in ff0010, brings no warning.
    const QStringList warnings {
        QStringLiteral("В файле указано 4 читов, найдено 6."),
        QStringLiteral("Чит 2: восстановлены кавычки в описании."),
        QStringLiteral("Чит 2: поле enanble проигнорировано; импортирован выключенным."),
        QStringLiteral("Чит 3: незакрытая кавычка в коде; запись пропущена."),
        QStringLiteral("Чит 7: обработчик памяти или вибрации не поддерживается."),
        QStringLiteral("Чит 8: повторное поле; неоднозначная запись пропущена."),
        QStringLiteral("Чит 9: описание отсутствует; задано имя по номеру."),
    };
    EXPECT_EQ(result.warnings, warnings);
}

TEST_F(ChtFileTest, UnterminatedCodeSkipsOnlyItsCheat)
{
    // An unclosed code ends with its line, so the record after it is read normally. An unclosed
    // description, by contrast, is fatal for the whole file.
    const ChtImportResult result = imported("cheats = 2\ncheat0_code = \"FF0000:0001\ncheat1_code = \"FF0000:0002\"\n");
    ASSERT_EQ(result.cheats.size(), 1);
    EXPECT_EQ(result.cheats.first().code, QStringLiteral("FF0000:0002"));
    EXPECT_EQ(result.skipped, 1);
    // Looks for one text and does not compare the list, because cheat 1 has no description and
    // that brings a warning of its own.
    EXPECT_TRUE(result.warnings.contains(QStringLiteral("Чит 0: незакрытая кавычка в коде; запись пропущена.")));
}

// A backslash belongs to the value only up to its closing quote: one at the
// end of a comment after it is the comment's, one at the end of the
// content leaves the value open.
TEST_F(ChtFileTest, OnlyTheValuesOwnBackslashCanLeaveItOpen)
{
    const struct {
        QByteArray desc;
        QString imported; // empty: the import fails at line 2
    } cases[] = {
        {"\"Lives\" # from C:\\cheats\\", "Lives"},
        {"\"Lives\" #\\", "Lives"},
        {"\"Say \"hi\"\" # quoted \\", "Say \"hi\""},
        {"\"Lives\\\\\" # a\\", "Lives\\"},
        {"\"Lives\" # \\\" x", "Lives"},
        {"\"Lives\\", ""},
        {"\"Lives\\\"", ""},
        {"\"Lives\" x\\", ""},
        {"\"Lives\" # \" x\\", ""},
    };
    for (const auto& c : cases) {
        const QByteArray file = "cheats = 1\ncheat0_desc = " + c.desc + "\ncheat0_code = \"FF0000:0001\"\n";
        ChtImportResult result;
        const QString error = import(file, result);
        // The empty string marks a failing row, so this table cannot hold a case that expects an
        // empty description.
        if (c.imported.isEmpty()) {
            EXPECT_EQ(error, QStringLiteral("Строка 2: неверная запись RetroArch .cht.")) << c.desc.toStdString();
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << c.desc.toStdString() << ": " << error.toStdString();
        ASSERT_EQ(result.cheats.size(), 1) << c.desc.toStdString();
        EXPECT_EQ(result.cheats.first().description, c.imported) << c.desc.toStdString();
    }
    // Codes follow a simpler rule than descriptions: what comes after the closing quote is a
    // comment, and its trailing backslash does not reopen the value.
    ChtImportResult result;
    EXPECT_TRUE(import("cheats = 1\ncheat0_code = \"FF0000:0001\" # C:\\\n", result).isEmpty())
        << "a code value closes at its first quote";
}

TEST_F(ChtFileTest, RetroArchFormsBecomeTheCoresForms)
{
    // On the 8-bit system three groups of three digits joined by plus signs are one code, which
    // the core expects with dashes. The rewrite is reported as a warning, not as an error.
    const ChtImportResult eightBit
        = imported("cheats = 1\ncheat0_desc = \"x\"\ncheat0_code = \"123+456+789\"\n", kCheatSystem8Bit);
    ASSERT_EQ(eightBit.cheats.size(), 1);
    EXPECT_EQ(eightBit.cheats.first().code, QStringLiteral("123-456-789"));
    EXPECT_EQ(eightBit.warnings, QStringList {QStringLiteral("Формат кода приведён к формату ядра.")});

    // A code with a two-digit value addresses one byte. Converting it flips the lowest address bit
    // and widens the value to four digits: FF1234:05 becomes FF1235:0005, and the pair FF2000,
    // FF2001 becomes FF2001, FF2000. The third code has such a value at an address outside the FF
    // range and is refused.
    const ChtImportResult megaDrive = imported("cheats = 3\n"
                                               "cheat0_desc = \"a\"\ncheat0_code = \"FF1234:05\"\n"
                                               "cheat1_desc = \"b\"\ncheat1_code = \"ff2000:10+FF2001:11\"\n"
                                               "cheat2_desc = \"c\"\ncheat2_code = \"001234:05\"\n");
    ASSERT_EQ(megaDrive.cheats.size(), 2);
    EXPECT_EQ(megaDrive.cheats.at(0).code, QStringLiteral("FF1235:0005"));
    EXPECT_EQ(megaDrive.cheats.at(1).code, QStringLiteral("FF2001:0010+FF2000:0011"));
    EXPECT_EQ(megaDrive.skipped, 1);
    // Cheats 0 and 1 were both converted, yet the notice stands here once, since equal texts are
    // not repeated.
    EXPECT_EQ(megaDrive.warnings, (QStringList {QStringLiteral("Формат кода приведён к формату ядра."),
                                                QStringLiteral("Чит 2: неверный или неподдерживаемый код.")}));
}

TEST_F(ChtFileTest, DuplicatesLongDescriptionsAndMissingCodesAreReported)
{
    // Longer than the 256 characters a description may keep, so the cut shows in the result and as
    // a warning.
    const QByteArray longText(300, 'd');
    // Codes are compared after trimming and a change to upper case, so cheat 1 repeats cheat 0
    // although its description differs. A code of blanks counts as missing. In cheat 3 the file
    // holds a backslash and an n, which decode to a line break, and each run of white space then
    // shrinks to one space.
    const ChtImportResult result = imported("cheats = 4\n"
                                            "cheat0_desc = \""
                                            + longText
                                            + "\"\ncheat0_code = \"ABCD-EFGH\"\n"
                                              "cheat1_desc = \"again\"\ncheat1_code = \" abcd-efgh \"\n"
                                              "cheat2_desc = \"none\"\ncheat2_code = \"  \"\n"
                                              "cheat3_desc = \"  two\t  words \\n here \"\ncheat3_code = ZZZZ-ZZZZ\n");
    ASSERT_EQ(result.cheats.size(), 2);
    EXPECT_EQ(result.cheats.at(0).description, QString(256, u'd'));
    EXPECT_EQ(result.cheats.at(1).description, QStringLiteral("two words here"));
    // The repeated cheat 1 and the empty cheat 2; a shortened description alone does not cost the
    // record.
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.warnings, (QStringList {QStringLiteral("Чит 0: описание сокращено до 256 символов."),
                                             QStringLiteral("Чит 1: такой набор кодов уже импортирован."),
                                             QStringLiteral("Чит 2: код отсутствует.")}));
}

TEST_F(ChtFileTest, WarningsStopAtTwentyDistinctTexts)
{
    // Each empty code yields a text with its own index, so there are thirty different warnings and
    // the limit is reached by distinct texts, not by repeats.
    QByteArray file = "cheats = 30\n";
    for (int i = 0; i < 30; ++i)
        file += "cheat" + QByteArray::number(i) + "_code = \"\"\n";
    const ChtImportResult result = imported(file);
    // The skip counter runs on past the limit; the list ends with the twentieth text and keeps the
    // earliest ones.
    EXPECT_EQ(result.skipped, 30);
    EXPECT_EQ(result.warnings.size(), 20);
    EXPECT_EQ(result.warnings.first(), QStringLiteral("Чит 0: код отсутствует."));
}

TEST_F(ChtFileTest, EncodingsAreDecodedOrRefused)
{
    const QString text = QStringLiteral("cheats = 1\ncheat0_desc = \"Жизни\"\ncheat0_code = \"FF0000:0001\"\n");
    QByteArray utf16le("\xFF\xFE", 2);
    QByteArray utf16be("\xFE\xFF", 2);
    // Splits each code unit by hand so that the bytes do not depend on the machine's byte order.
    // The letter Ж, U+0416, becomes 16 04 in the little-endian copy and 04 16 in the big-endian
    // one.
    for (const QChar c : text) {
        utf16le += char(c.unicode() & 0xFF);
        utf16le += char(c.unicode() >> 8);
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xFF);
    }
    for (const QByteArray& bytes : {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), utf16le, utf16be}) {
        QString decoded;
        // Starts as true so that the check below proves the reader cleared it; equality with the
        // text also proves that the byte order mark was dropped.
        bool fallback = true;
        QString error;
        ASSERT_TRUE(readChtText(write(bytes), decoded, fallback, error)) << error.toStdString();
        EXPECT_EQ(decoded, text);
        EXPECT_FALSE(fallback);
    }

    // The byte E9 followed by a quote is not valid UTF-8. Without a byte order mark the reader
    // falls back to Latin-1, where E9 is é, and tells the user through a warning.
    const ChtImportResult latin1 = imported("cheats = 1\ncheat0_desc = \"Caf\xE9\"\ncheat0_code = \"FF0000:0001\"\n");
    ASSERT_EQ(latin1.cheats.size(), 1);
    EXPECT_EQ(latin1.cheats.first().description, QStringLiteral("Café"));
    EXPECT_EQ(latin1.warnings,
              QStringList {QStringLiteral("Файл без BOM прочитан как Latin-1 из-за неверной кодировки UTF-8.")});

    const QString badEncoding = QStringLiteral("Неверная кодировка файла RetroArch .cht.");
    // With a mark there is no fallback. The rows are an invalid byte after the UTF-8 mark, an odd
    // number of bytes in UTF-16, a high surrogate without its partner, and a zero byte in plain
    // text. The first literal is split because C, a and f are hex digits and would join the escape
    // before them; the explicit lengths keep the zero bytes.
    for (const QByteArray& bytes : {QByteArray("\xEF\xBB\xBF" "Caf\xE9"), QByteArray("\xFF\xFE\x41", 3),
                                    QByteArray("\xFE\xFF\xD8\x00\x00\x41", 6),
                                    QByteArray("cheats = 0\n\0", 12)}) {
        QString decoded;
        bool fallback = false;
        QString error;
        EXPECT_FALSE(readChtText(write(bytes), decoded, fallback, error)) << bytes.toHex().toStdString();
        EXPECT_EQ(error, badEncoding);
    }
}

TEST_F(ChtFileTest, SizeLimitAndUnreadableFiles)
{
    QString text;
    bool fallback = false;
    QString error;
    // Exactly the limit is accepted and one byte more is refused. Spaces are enough here, since
    // this step decodes text and does not look for records.
    ASSERT_TRUE(readChtText(write(QByteArray(kChtFileMaxBytes, ' ')), text, fallback, error)) << error.toStdString();
    EXPECT_FALSE(readChtText(write(QByteArray(kChtFileMaxBytes + 1, ' ')), text, fallback, error));
    EXPECT_EQ(error, QStringLiteral("Файл RetroArch .cht слишком большой (максимум 2 МиБ)."));
    EXPECT_FALSE(readChtText(path(QStringLiteral("missing.cht")), text, fallback, error));
    // Compares the start alone, because the rest is the reason for the failed read, which varies
    // with the platform.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось прочитать файл RetroArch: "))) << error.toStdString();
}

TEST_F(ChtFileTest, ExportWritesExactBytesOnceAndImportsBack)
{
    // The first entry needs upper case in its code and escapes for the backslash and the quote in
    // its description; the second has two spaces in a row.
    const CheatList cheats {
        {QStringLiteral("ff0000:0001"), QStringLiteral("a\\b\"c"), true},
        {QStringLiteral("ABCD-EFGH"), QStringLiteral("Жизни  x"), false},
    };
    // The folders out and sub do not exist yet, so the export has to create them.
    const QString target = path(QStringLiteral("out/sub/list.cht"));
    QString error;
    ASSERT_TRUE(exportChtFile(target, kCheatSystemMegaDrive, cheats, error)) << error.toStdString();
    // The bytes are fixed down to the blank line after each record. Both spaces survive the
    // export; it is the import that later joins them into one.
    EXPECT_EQ(fileBytes(target), QStringLiteral("cheats = 2\n\n"
                                                "cheat0_desc = \"a\\\\b\\\"c\"\n"
                                                "cheat0_code = \"FF0000:0001\"\n"
                                                "cheat0_enable = true\n\n"
                                                "cheat1_desc = \"Жизни  x\"\n"
                                                "cheat1_code = \"ABCD-EFGH\"\n"
                                                "cheat1_enable = false\n\n")
                                     .toUtf8());

    const QDateTime written = QFileInfo(target).lastModified();
    {
        // Opened for reading and writing, so the content stays as it is. The block closes the file
        // before the next export gets to it.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Moved back by 100 seconds so that a rewrite cannot hide behind a coarse file clock: it
        // would set a time near the present.
        ASSERT_TRUE(file.setFileTime(written.addSecs(-100), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(exportChtFile(target, kCheatSystemMegaDrive, cheats, error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(target).lastModified(), written.addSecs(-100)) << "an unchanged export writes nothing";

    ChtImportResult back;
    ASSERT_TRUE(importChtFile(target, kCheatSystemMegaDrive, back, error)) << error.toStdString();
    // The round trip is not exact by design of the import: the enabled flag comes back false and
    // the double space is reduced to one.
    const CheatList expected {
        {QStringLiteral("FF0000:0001"), QStringLiteral("a\\b\"c"), false},
        {QStringLiteral("ABCD-EFGH"), QStringLiteral("Жизни x"), false},
    };
    EXPECT_EQ(back.cheats, expected);
    EXPECT_TRUE(back.warnings.isEmpty()) << back.warnings.join(u'\n').toStdString();
}

TEST_F(ChtFileTest, ExportRefusesAnInvalidListAndWritesNothing)
{
    const QString target = path(QStringLiteral("bad.cht"));
    QString error;
    // Rows are numbered from one in the export's errors, so the entry at index 0 is row 1. The
    // list is refused as a whole before a file appears at the target.
    EXPECT_FALSE(exportChtFile(target, kCheatSystemMegaDrive, {{QStringLiteral("nonsense"), QString(), false}}, error));
    EXPECT_EQ(error, QStringLiteral("Строка 1: неверный формат кода."));
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
