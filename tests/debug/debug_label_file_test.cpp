/*
 * Checks the way from typed or imported text to addresses, labels and comments. The first test
 * covers the address parser alone; the next ones feed whole byte arrays to DebugLabelFile::parse
 * and look at its status, the entries it collected and the number of the bad line. The last one
 * covers cutAtCodePoint, which shortens text without leaving half a character.
 */
#include "debug/debug_hex_address.h"
#include "debug/debug_label_file.h"

#include <gtest/gtest.h>

namespace {

using DebugLabelFile::Parse;

TEST(DebugHexAddress, AcceptsPrefixesAndBlanksWithinTheLimit)
{
    // The limit is inclusive, and at most eight digits may follow a single prefix. Leading zeros
    // count as digits, so "000000001" is refused although its value fits. Digits outside ASCII are
    // refused too.
    const struct {
        const char* text;
        quint32 limit;
        bool accepted;
        quint32 value;
    } cases[] = {
        {"$1000", 0xFFFFFF, true, 0x1000},
        {"0x1000", 0xFFFFFF, true, 0x1000},
        {"0X1000", 0xFFFFFF, true, 0x1000},
        {" 1000 ", 0xFFFFFF, true, 0x1000},
        {"beef", 0xFFFFFF, true, 0xBEEF},
        {"FFFFFFFF", 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"FFFF", 0xFFFF, true, 0xFFFF},
        {"10000", 0xFFFF, false, 0},
        {"1000h", 0xFFFFFF, false, 0},
        {"$", 0xFFFFFF, false, 0},
        {"0x", 0xFFFFFF, false, 0},
        {"", 0xFFFFFF, false, 0},
        {"123456789", 0xFFFFFFFF, false, 0},
        {"000000001", 0xFFFFFFFF, false, 0},
        {"$0x10", 0xFFFFFF, false, 0},
        {"-1", 0xFFFFFF, false, 0},
        {"1 0", 0xFFFFFF, false, 0},
        {"\xef\xbc\x91", 0xFFFFFF, false, 0}, // a full-width digit one
    };
    for (const auto& c : cases) {
        // The odd starting value shows that a refused text leaves the output untouched instead of
        // setting it to zero.
        quint32 out = 0x5A5A;
        EXPECT_EQ(parseDebugHexAddress(QString::fromUtf8(c.text), c.limit, out), c.accepted) << c.text;
        EXPECT_EQ(out, c.accepted ? c.value : 0x5A5A) << c.text;
    }
}

TEST(DebugLabelFile, ReadsAddressesLabelsAndCommentParts)
{
    const Parse parse = DebugLabelFile::parse("$1000 start ; entry\r\n0x2000 loop\r\n3000 x #\r\n"
                                              "; a comment\n\n# another\n  4000\tlast;no space  \n",
                                              0xFFFFFF);
    ASSERT_EQ(parse.status, Parse::Done);
    ASSERT_EQ(parse.entries.size(), 4);
    // A comment mark with nothing after it differs from no mark at all: "3000 x #" sets an empty
    // comment, while "0x2000 loop" sets none.
    const struct {
        int line;
        quint32 address;
        const char* label;
        bool setsComment;
        const char* comment;
    } expected[] = {
        {1, 0x1000, "start", true, "entry"},
        {2, 0x2000, "loop", false, ""},
        {3, 0x3000, "x", true, ""},
        {7, 0x4000, "last", true, "no space"},
    };
    for (int i = 0; i < 4; ++i) {
        const DebugLabelFile::Entry& entry = parse.entries.at(i);
        EXPECT_EQ(entry.lineNumber, expected[i].line);
        EXPECT_EQ(entry.address, expected[i].address);
        EXPECT_EQ(entry.label, QString::fromUtf8(expected[i].label));
        EXPECT_EQ(entry.setsComment, expected[i].setsComment);
        EXPECT_EQ(entry.comment, QString::fromUtf8(expected[i].comment));
    }
}

TEST(DebugLabelFile, TheFirstBadLineIsNamed)
{
    const QString label96(96, QLatin1Char('a'));
    const QString comment512(512, QLatin1Char('c'));
    const struct {
        const char* name;
        QString line;
        bool accepted;
    } cases[] = {
        {"label of 96", QStringLiteral("10 ") + label96, true},
        {"label of 97", QStringLiteral("10 ") + label96 + QLatin1Char('a'), false},
        {"comment of 512", QStringLiteral("10 x ;") + comment512, true},
        {"comment of 513", QStringLiteral("10 x ;") + comment512 + QLatin1Char('c'), false},
        {"space in the label", QStringLiteral("10 two words"), false},
        {"hash inside the label", QStringLiteral("10 a#b"), true}, // "a", then comment "b"
        {"address alone", QStringLiteral("10"), false},
        {"not hex", QStringLiteral("1000h start"), false},
        {"beyond the mask", QStringLiteral("1000000 start"), false},
        {"Cyrillic label", QStringLiteral("10 метка"), true},
    };
    for (const auto& c : cases) {
        // The tested line is the third, between two good entries. If it is accepted, three entries
        // result; if not, parsing stops there, "first" is kept and "4 after" is never reached.
        const QString text = QStringLiteral("1 first\n;\n") + c.line + QStringLiteral("\n4 after\n");
        const Parse parse = DebugLabelFile::parse(text.toUtf8(), 0xFFFFFF);
        if (c.accepted) {
            EXPECT_EQ(parse.status, Parse::Done) << c.name;
            EXPECT_EQ(parse.entries.size(), 3) << c.name;
        } else {
            EXPECT_EQ(parse.status, Parse::BadLine) << c.name;
            EXPECT_EQ(parse.badLine, 3) << c.name;
            ASSERT_EQ(parse.entries.size(), 1) << c.name;
            EXPECT_EQ(parse.entries.first().label, QStringLiteral("first")) << c.name;
        }
    }
}

TEST(DebugLabelFile, AnErrorInLine500OfFiveHundred)
{
    QByteArray text;
    for (int i = 1; i < 500; ++i)
        text += QByteArray::number(i, 16) + " l" + QByteArray::number(i) + "\n";
    text += "zz bad";
    const Parse parse = DebugLabelFile::parse(text, 0xFFFFFF);
    EXPECT_EQ(parse.status, Parse::BadLine);
    EXPECT_EQ(parse.badLine, 500);
}

TEST(DebugLabelFile, EncodingAndSize)
{
    // The first line is valid, yet the result is NotUtf8 and not BadLine: an encoding error is
    // reported for the file as a whole.
    EXPECT_EQ(DebugLabelFile::parse("10 a\n\xff\n", 0xFFFF).status, Parse::NotUtf8);
    EXPECT_EQ(DebugLabelFile::parse("10 \xc3\n", 0xFFFF).status, Parse::NotUtf8); // cut sequence
    EXPECT_EQ(DebugLabelFile::parse("10 \xed\xa0\x80\n", 0xFFFF).status, Parse::NotUtf8); // surrogate
    EXPECT_EQ(DebugLabelFile::parse("10 \xc0\xaf\n", 0xFFFF).status, Parse::NotUtf8); // overlong
    // The byte order mark is skipped before the first address. The "$" also ends the \xBF escape;
    // a hex digit in its place would be read as part of the escape.
    const Parse bom = DebugLabelFile::parse("\xEF\xBB\xBF$10 start\n", 0xFFFF);
    ASSERT_EQ(bom.status, Parse::Done);
    EXPECT_EQ(bom.entries.value(0).address, 0x10u);

    QByteArray full(DebugLabelFile::kMaxBytes, '\n');
    // Six bytes replace six, so the text stays exactly at kMaxBytes, which is still accepted. One
    // more byte makes it too large.
    full.replace(0, 6, "10 a\n\n");
    EXPECT_EQ(DebugLabelFile::parse(full, 0xFFFF).status, Parse::Done);
    full.append('\n');
    EXPECT_EQ(DebugLabelFile::parse(full, 0xFFFF).status, Parse::TooLarge);
}

TEST(CutAtCodePoint, NeverSplitsASurrogatePair)
{
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // two UTF-16 units
    // 95 letters and the pair make 97 units. A cut at 96 would keep half of the pair, so the
    // result is one unit shorter than allowed. With 94 letters the pair ends exactly at 96 and
    // stays.
    EXPECT_EQ(cutAtCodePoint(QString(95, QLatin1Char('a')) + clef, 96), QString(95, QLatin1Char('a')));
    EXPECT_EQ(cutAtCodePoint(QString(94, QLatin1Char('a')) + clef + QStringLiteral("b"), 96),
              QString(94, QLatin1Char('a')) + clef);
    EXPECT_EQ(cutAtCodePoint(QStringLiteral("short"), 96), QStringLiteral("short"));
    EXPECT_EQ(cutAtCodePoint(QString(100, QLatin1Char('x')), 96).size(), 96);
}

} // namespace
