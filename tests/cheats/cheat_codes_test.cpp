/*
 * Tests the cheat list validator, the builder of RAM codes and the syntax help text, mostly
 * through tables of inputs and exact results. Table rows for the validator go through one helper,
 * which also checks that a refused list leaves the caller's output as it was. Limits are probed
 * with generated lists of distinct codes, each at the last accepted size and one past it. Codes
 * made by the builder are fed back to the validator, which ties the two together. Messages are
 * compared literally, so rewording one in the program means changing it here.
 */
#include "cheats/cheat_codes.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

CheatEntry on(const QString& code, const QString& description = QString())
{
    return CheatEntry{code, description, true};
}

CheatEntry off(const QString& code, const QString& description = QString())
{
    return CheatEntry{code, description, false};
}

// "FF0000:0000", "FF0002:0000", ...: distinct valid 68000 parts.
QString rawPart(int index)
{
    // Index 5 gives FF000A:0000. The step of 2 keeps addresses even, and indexes up to 32767 stay
    // within six digits. Upper case matters because the validator's output is upper case and is
    // compared with these strings directly.
    return QStringLiteral("%1:0000").arg(0xFF0000 + 2 * index, 6, 16, QChar(u'0')).toUpper();
}

// Without spaces the result has 12 * count - 1 characters: 11 for each part and one for each plus
// sign between them.
QString joinedParts(int first, int count, const QString& separator = QStringLiteral("+"))
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(rawPart(first + i));
    return parts.join(separator);
}

CheatList distinctEntries(int count, bool enabled)
{
    CheatList list;
    for (int i = 0; i < count; ++i)
        list.append(CheatEntry{rawPart(i), QString(), enabled});
    return list;
}

// Sentinel for the output list. Its code appears in no input here, so finding it afterwards shows
// that a refusal wrote nothing.
const CheatList kUntouched{off(QStringLiteral("FFFFFE:0000"), QStringLiteral("before"))};

struct ValidationCase {
    const char* name;
    int system;
    CheatList input;
    QStringList expectedCodes; // on success
    // When this is set, the expected codes are not looked at, so failing rows leave them empty.
    QString expectedError;     // empty: success
};

// The fatal assertion leaves only this helper, so a table loop goes on with its next row after a
// mismatch.
void expectValidation(const ValidationCase& c)
{
    SCOPED_TRACE(c.name);
    CheatList normalized = kUntouched;
    // Starting from a leftover text proves that success clears the error instead of just leaving
    // it alone.
    QString error = QStringLiteral("stale");
    const bool ok = validateCheatList(c.input, c.system, normalized, error);
    EXPECT_EQ(error, c.expectedError);
    ASSERT_EQ(ok, c.expectedError.isEmpty());
    if (!ok) {
        EXPECT_EQ(normalized, kUntouched);
        return;
    }
    QStringList codes;
    for (const CheatEntry& entry : normalized)
        codes.append(entry.code);
    EXPECT_EQ(codes, c.expectedCodes);
}

// Rows are counted from 1, as the user sees them: the second entry of a list is row 2.
QString badFormat(int row)
{
    return QStringLiteral("Строка %1: неверный формат кода.").arg(row);
}

QString badDescription(int row)
{
    return QStringLiteral("Строка %1: описание должно занимать одну строку, до 256 символов.").arg(row);
}

TEST(ValidateCheatList, CodeSyntaxPerFamily)
{
    // Only system 1 takes the 8-bit forms; 0, 2, 3, 4 and the unknown 7 all follow the 68000
    // syntax. Where a good entry precedes the bad one, the row number in the message is tested
    // too.
    const ValidationCase cases[] = {
        {"empty list", 0, {}, {}, {}},
        {"normalised", 0, {on(" abcd-efgh + 123456:0001 ")}, {"ABCD-EFGH+123456:0001"}, {}},
        {"8-bit forms", 1,
         {on("abc-def"), on("ABC-DEF-123"), on("ABCD-EF12"), on("c000:1a"), on("01C000:FF")},
         {"ABC-DEF", "ABC-DEF-123", "ABCD-EF12", "C000:1A", "01C000:FF"}, {}},
        {"G and H are no hex digits", 1, {on("ABCD-EF12"), on("ABCD-EFGH")}, {}, badFormat(2)},
        {"8-bit Game Genie on 68000", 0, {on("ABC-DEF-123")}, {}, badFormat(1)},
        {"8-bit raw on 68000", 0, {on("C000:12")}, {}, badFormat(1)},
        {"68000 raw on 8-bit", 1, {on("FF0000:0001")}, {}, badFormat(1)},
        {"I outside the alphabet", 0, {on("ABCI-EFGH")}, {}, badFormat(1)},
        {"leading empty part", 0, {on("+ABCD-EFGH")}, {}, badFormat(1)},
        {"trailing empty part", 0, {on("ABCD-EFGH+")}, {}, badFormat(1)},
        {"empty part inside", 0, {on("ABCD-EFGH++FF0000:0001")}, {}, badFormat(1)},
        {"blank code", 0, {off("   ")}, {}, badFormat(1)},
        {"part over 11 characters", 1, {on("01C000:FF0")}, {}, badFormat(1)},
        {"disabled codes are checked too", 0, {off("nonsense")}, {}, badFormat(1)},
        {"Sega CD takes 68000 codes", 2, {on("FF0000:0001")}, {"FF0000:0001"}, {}},
        {"32X takes 68000 codes", 3, {on("ABCD-EFGH")}, {"ABCD-EFGH"}, {}},
        {"CD32X refuses 8-bit codes", 4, {on("ABC-DEF")}, {}, badFormat(1)},
        {"unknown system is 68000", 7, {on("FF0000:0001")}, {"FF0000:0001"}, {}},
    };
    for (const ValidationCase& c : cases)
        expectValidation(c);
}

TEST(ValidateCheatList, DescriptionsAndDuplicates)
{
    const QString line256(256, u'x');
    // Trimming comes before the length and line break checks, so a trailing line feed passes while
    // one inside fails. The NUL row gives its length explicitly, since the string would otherwise
    // end at the NUL. Duplicates are compared in normalised form and regardless of the enabled
    // flag: rows 1 and 3 both become ABCD-EFGH+FF0000:0001.
    const ValidationCase cases[] = {
        {"256 characters", 0, {on("FF0000:0001", line256)}, {"FF0000:0001"}, {}},
        {"257 characters", 0, {off("FF0000:0001"), on("FF0000:0002", line256 + "x")}, {}, badDescription(2)},
        {"surrounding space is not counted", 0, {on("FF0000:0001", "  " + line256 + "\n")}, {"FF0000:0001"}, {}},
        {"tab inside", 0, {on("FF0000:0001", "a\tb")}, {"FF0000:0001"}, {}},
        {"line feed inside", 0, {on("FF0000:0001", "a\nb")}, {}, badDescription(1)},
        {"carriage return inside", 0, {on("FF0000:0001", "a\rb")}, {}, badDescription(1)},
        {"NUL inside", 0, {on("FF0000:0001", QString::fromUtf16(u"a\0b", 3))}, {}, badDescription(1)},
        {"duplicate in other case and spacing", 0,
         {on("abcd-efgh + ff0000:0001"), off("FF0002:0000"), off("ABCD-EFGH+FF0000:0001")}, {},
         QStringLiteral("Строка 3: этот код уже есть в списке.")},
        {"first failure wins", 0, {on("bad"), on("FF0000:0001", "a\nb")}, {}, badFormat(1)},
    };
    for (const ValidationCase& c : cases)
        expectValidation(c);

    // The table helper compares codes only, so the trimming of a description is checked here on
    // the whole entry.
    CheatList normalized;
    QString error;
    ASSERT_TRUE(validateCheatList({on(" ff0000:0001 ", "  Жизни  ")}, 0, normalized, error));
    EXPECT_EQ(normalized, CheatList{on("FF0000:0001", "Жизни")});
}

TEST(ValidateCheatList, CodeLengthLimit)
{
    // 341 parts of 11 characters joined by "+" make 4091 characters; spaces
    // around one "+" bring the code to the limit and one past it.
    const QString base = joinedParts(0, 341);
    ASSERT_EQ(base.size(), 4091);
    // Index 11 is the first plus sign, right after the first part. Five characters in place of one
    // add 4 to 4091, giving 4095; six give 4096.
    const QString atLimit = QString(base).replace(11, 1, QStringLiteral("  +  "));
    const QString pastLimit = QString(base).replace(11, 1, QStringLiteral("  +   "));
    ASSERT_EQ(atLimit.size(), 4095);
    // Both lengths shrink to the same 4091 characters once normalised, so the limit must apply to
    // the text as typed. The entries are disabled because 341 enabled parts would break the limit
    // of 100 instead.
    expectValidation({"4095 characters", 0, {off(atLimit)}, {base}, {}});
    expectValidation({"4096 characters", 0, {off(pastLimit)}, {}, badFormat(1)});
}

TEST(ValidateCheatList, EntryCountLimit)
{
    // Disabled, so that the limit on enabled parts cannot refuse the list first.
    CheatList list = distinctEntries(4096, false);
    CheatList normalized;
    QString error;
    EXPECT_TRUE(validateCheatList(list, 0, normalized, error)) << error.toStdString();
    EXPECT_EQ(normalized.size(), 4096);

    // Refused before any entry is looked at: the first entry is malformed.
    list.prepend(off(QStringLiteral("bad")));
    // The successful call above filled the list, so the sentinel has to be put back before the
    // refusal is checked.
    normalized = kUntouched;
    EXPECT_FALSE(validateCheatList(list, 0, normalized, error));
    EXPECT_EQ(error, QStringLiteral("Можно сохранить не больше 4096 кодов."));
    EXPECT_EQ(normalized, kUntouched);
}

TEST(ValidateCheatList, EnabledPartLimit)
{
    const QString tooMany = QStringLiteral("Одновременно можно включить не больше 100 кодов с учётом составных читов.");

    // 98 single codes plus FF1000:0001 and FF1000:0001+FF1002:0003: the shared
    // part counts once, so 100 distinct parts.
    CheatList hundred = distinctEntries(98, true);
    hundred.append(on("FF1000:0001"));
    // As a whole this code differs from the single one before it, so it is no duplicate; only the
    // count of parts sees the overlap. The 98 generated codes end at FF00C2 and touch neither
    // address.
    hundred.append(on("FF1000:0001+FF1002:0003"));
    CheatList normalized;
    QString error;
    EXPECT_TRUE(validateCheatList(hundred, 0, normalized, error)) << error.toStdString();

    CheatList hundredOne = hundred;
    hundredOne.append(on("FF1004:0005"));
    EXPECT_FALSE(validateCheatList(hundredOne, 0, normalized, error));
    EXPECT_EQ(error, tooMany);

    // 101 distinct parts inside one enabled code.
    EXPECT_FALSE(validateCheatList({on(joinedParts(0, 101))}, 0, normalized, error));
    EXPECT_EQ(error, tooMany);

    // Disabled entries do not count.
    CheatList withDisabled = hundred;
    // These 200 parts run from FF0190 to FF031E, all new, so counting them would give 300. At 2399
    // characters the code stays well under the length limit.
    withDisabled.append(off(joinedParts(200, 200)));
    EXPECT_TRUE(validateCheatList(withDisabled, 0, normalized, error)) << error.toStdString();
}

TEST(MakeRamCheatCode, Table)
{
    struct Case {
        quint32 address;
        int width;
        // Also selects the memory window: FF0000 to FFFFFF when true, C000 to DFFF when false.
        bool bigEndian;
        quint32 value;
        const char* expected; // nullptr: refused
    };
    // Each byte becomes a part of its own. Little-endian values go low byte first: 0x1234 at C000
    // puts 34 there and 12 at C001. Big-endian values go high byte first with the lowest address
    // bit flipped, so 0x1234 at FF0000 puts 12 at FF0001 and 34 at FF0000. Refused are widths
    // other than 1, 2 and 4, values too large for their width, and ranges not wholly inside the
    // window; FFFFFFFF plus 4 would wrap to 3 in 32 bits.
    const Case cases[] = {
        {0xC000, 2, false, 0x1234, "C000:34+C001:12"},
        {0xFF0000, 2, true, 0x1234, "FF0001:0012+FF0000:0034"},
        {0xC000, 4, false, 0xFFFFFFFF, "C000:FF+C001:FF+C002:FF+C003:FF"},
        {0xFF0001, 1, true, 0xAB, "FF0000:00AB"},
        {0xFFFFFC, 4, true, 0x01020304, "FFFFFD:0001+FFFFFC:0002+FFFFFF:0003+FFFFFE:0004"},
        {0xDFFF, 1, false, 0x0A, "DFFF:0A"},
        {0xDFFF, 2, false, 0, nullptr},        // one byte past the window
        {0xBFFF, 1, false, 0, nullptr},        // below the window
        {0xFFFFFF, 2, true, 0, nullptr},       // past the end of work RAM
        {0xFEFFFF, 1, true, 0, nullptr},       // below work RAM
        {0xFFFFFFFF, 4, true, 0, nullptr},     // the end would overflow
        {0xC000, 1, false, 256, nullptr},
        {0xFF0000, 2, true, 0x10000, nullptr},
        {0xC000, 3, false, 0, nullptr},
        {0xC000, 0, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        const QString code = makeRamCheatCode(c.address, c.width, c.bigEndian, c.value);
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.address, 0, 16).arg(c.width).toStdString());
        if (!c.expected) {
            // A refusal has to be a null string; an empty but non-null one would fail here.
            EXPECT_TRUE(code.isNull()) << code.toStdString();
            continue;
        }
        EXPECT_EQ(code, QString::fromLatin1(c.expected));
        // Every code made here passes the validator of its family.
        CheatList normalized;
        QString error;
        // The byte order picks the system as well: big-endian codes are checked as 68000 codes,
        // the others as 8-bit ones.
        EXPECT_TRUE(validateCheatList({on(code)}, c.bigEndian ? 0 : 1, normalized, error)) << error.toStdString();
    }
}

// Unknown numbers, negative ones included, fall back to the text of system 0. Systems 2, 3 and 4
// append to that text, each addition on a new line, and 4 repeats the addition of 2 but not that
// of 3.
TEST(CheatSyntaxHelp, TextPerSystem)
{
    const QString megaDrive = QStringLiteral("Game Genie XXXX-XXXX; Action Replay / прямой код AAAAAA:DDDD.");
    const QString segaCd =
        QStringLiteral("\nSega CD: Work RAM FFxxxx, PRG-RAM 000000–07FFFF, Word-RAM (2M) 200000–23FFFF.");
    EXPECT_EQ(cheatSyntaxHelp(0), megaDrive);
    EXPECT_EQ(cheatSyntaxHelp(7), megaDrive);
    EXPECT_EQ(cheatSyntaxHelp(-1), megaDrive);
    EXPECT_EQ(cheatSyntaxHelp(1), QStringLiteral("SMS / Game Gear / SG-1000: Game Genie XXX-XXX или XXX-XXX-XXX; "
                                                 "Action Replay XXXX-XXXX; Tarvex AAAA:DD или RRAAAA:DD."));
    EXPECT_EQ(cheatSyntaxHelp(2), megaDrive + segaCd);
    EXPECT_EQ(cheatSyntaxHelp(3),
              megaDrive + QStringLiteral("\n32X: коды 68000 для ROM и Work RAM. Память SH-2 не поддерживается."));
    EXPECT_EQ(cheatSyntaxHelp(4), megaDrive + segaCd + QStringLiteral("\nCD32X: память SH-2 не поддерживается."));
}

} // namespace
