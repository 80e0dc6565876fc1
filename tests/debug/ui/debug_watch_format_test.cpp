// Watch value and address texts, name cuts, entry checks, the editor's
// address parse and placement, and the window's id choice.
#include "debug/ui/debug_watch_format.h"
#include "debug/ui/debug_watch_ids.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The bytes are in memory order, and bigEndian is how the domain reads them by default. The table
// fixes the codes: order 0 keeps the domain's order, 1 reads big-endian and 2 little-endian;
// format 0 is hex, 1 unsigned, 2 signed and 3 binary.
struct ValueCase {
    QByteArray bytes;
    bool bigEndian;
    qint32 format;
    qint32 order;
    QString expected;
};

TEST(DebugWatchFormatTest, ValueTextFollowsOrderAndFormat)
{
    // Hex and binary keep leading zeros to the full width, and the sign comes from the top bit of
    // that width: 00 80 read little-endian is 0x8000, so 32768 - 65536 = -32768. No bytes give a
    // dash, an unknown format gives an empty text, and order 7 reads like order 2.
    const ValueCase cases[] = {
        {QByteArray("\x12\x34", 2), true, 0, 0, QStringLiteral("0x1234")},
        {QByteArray("\x12\x34", 2), true, 0, 2, QStringLiteral("0x3412")},
        {QByteArray("\x12\x34", 2), false, 0, 0, QStringLiteral("0x3412")},
        {QByteArray("\x12\x34", 2), false, 0, 1, QStringLiteral("0x1234")},
        {QByteArray("\xFF", 1), false, 0, 0, QStringLiteral("0xFF")},
        {QByteArray("\xFF", 1), false, 1, 0, QStringLiteral("255")},
        {QByteArray("\xFF", 1), false, 2, 0, QStringLiteral("-1")},
        {QByteArray("\xFF", 1), false, 3, 0, QStringLiteral("0b11111111")},
        {QByteArray("\x80", 1), false, 2, 0, QStringLiteral("-128")},
        {QByteArray("\x7F", 1), false, 2, 0, QStringLiteral("127")},
        {QByteArray("\x00\xFF", 2), true, 0, 0, QStringLiteral("0x00FF")},
        {QByteArray("\x00\x80", 2), false, 2, 0, QStringLiteral("-32768")},
        {QByteArray("\x80\x00\x00\x00", 4), true, 2, 1, QStringLiteral("-2147483648")},
        {QByteArray("\xFF\xFF\xFF\xFF", 4), true, 1, 0, QStringLiteral("4294967295")},
        {QByteArray("\x01\x00", 2), true, 3, 0, QStringLiteral("0b0000000100000000")},
        {QByteArray(), true, 0, 0, QStringLiteral("\u2014")},
        {QByteArray("\x01", 1), true, 4, 0, QString()},
        {QByteArray("\x01\x02", 2), true, 0, 7, QStringLiteral("0x0201")},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(formatWatchValue(c.bytes, c.bigEndian, c.format, c.order), c.expected)
            << c.bytes.toHex().toStdString() << " format " << c.format << " order " << c.order;
    }
}

TEST(DebugWatchFormatTest, AddressIsBasePlusOffsetOrTheBareOffset)
{
    EXPECT_EQ(formatWatchAddress(0xFF0000, 0x10), QStringLiteral("0xFF0010"));
    EXPECT_EQ(formatWatchAddress(0, 0), QStringLiteral("0x0"));
    EXPECT_EQ(formatWatchAddress(0xFFFFFFFF, 1), QStringLiteral("0x100000000")) << "summed in 64 bits";
    EXPECT_EQ(formatWatchOffset(0x10), QStringLiteral("+0x10"));
}

TEST(DebugWatchFormatTest, DomainNameIsUtf8UpToItsTerminator)
{
    InspectDomainDescriptor domain;
    const QByteArray name = QStringLiteral("Память «A»").toUtf8();
    // The copy brings no terminator, so the byte after the 18 bytes of text must already be zero
    // in a fresh descriptor.
    std::memcpy(domain.name, name.constData(), size_t(name.size()));
    EXPECT_EQ(watchDomainName(domain), QStringLiteral("Память «A»"));
    std::memset(domain.name, 'x', sizeof domain.name);
    EXPECT_EQ(watchDomainName(domain).size(), 48) << "no terminator: all 48 bytes";
}

TEST(DebugWatchFormatTest, NamesAreCutAtCodePoints)
{
    // The limit is 128 UTF-16 units, not characters, which is why the next cases place a surrogate
    // pair around that border.
    EXPECT_EQ(cutWatchName(QString(130, u'a')), QString(128, u'a'));
    const QString emoji = QStringLiteral("\U0001F600");
    // 127 units plus a pair make 129; a plain cut at 128 would keep half the pair, so the whole
    // pair goes and 127 units stay.
    EXPECT_EQ(cutWatchName(QString(127, u'a') + emoji), QString(127, u'a')) << "a pair never split";
    EXPECT_EQ(cutWatchName(QString(126, u'a') + emoji + u'b'), QString(126, u'a') + emoji);
    // Surrogates without a partner are dropped even from a name far below the limit, one before an
    // ordinary letter and one at the end.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
    EXPECT_EQ(cutWatchName(lone), QStringLiteral("ab"));
}

TEST(DebugWatchFormatTest, WellFormedWatchesAreThoseAProjectStores)
{
    struct Case {
        quint32 instance, domain, offset, width;
        qint32 format, order;
        bool expected;
    };
    // Each refused row breaks a single rule. A watch may end exactly at 2^32 but not past it:
    // 0xFFFFFFFC + 4 and 0xFFFFFFFF + 1 both reach 2^32 and pass, while 0xFFFFFFFF + 2 does not.
    // That sum would wrap in 32 bits.
    const Case cases[] = {
        {0, 2, 0, 1, 0, 0, true},
        {1, 18, 0, 4, 3, 2, true},
        {0, 2, 0xFFFFFFFF, 1, 0, 0, true},
        {0, 2, 0xFFFFFFFF, 2, 0, 0, false},
        {0, 2, 0xFFFFFFFC, 4, 0, 0, true},
        {2, 2, 0, 1, 0, 0, false},
        {0, 0, 0, 1, 0, 0, false},
        {0, 19, 0, 1, 0, 0, false},
        {0, 2, 0, 3, 0, 0, false},
        {0, 2, 0, 1, 4, 0, false},
        {0, 2, 0, 1, -1, 0, false},
        {0, 2, 0, 1, 0, 3, false},
    };
    for (const Case& c : cases) {
        DebugWatchEntry entry;
        entry.instance = c.instance;
        entry.domain = c.domain;
        entry.offset = c.offset;
        entry.width = c.width;
        entry.format = c.format;
        entry.order = c.order;
        entry.name = QString(300, u'n'); // cut by the window, not refused
        EXPECT_EQ(isWellFormedWatch(entry), c.expected)
            << c.instance << " " << c.domain << " " << c.offset << " " << c.width << " " << c.format << " " << c.order;
    }
}

TEST(DebugWatchFormatTest, AddressFieldReadsOneToEightHexDigits)
{
    EXPECT_EQ(parseWatchAddress(QStringLiteral("FF0010")), 0xFF0010u);
    EXPECT_EQ(parseWatchAddress(QStringLiteral("0x10")), 0x10u);
    EXPECT_EQ(parseWatchAddress(QStringLiteral("0Xab")), 0xABu);
    EXPECT_EQ(parseWatchAddress(QStringLiteral("FFFFFFFF")), 0xFFFFFFFFu);
    // Refused are no digits at all, a bare prefix, nine digits, a letter past f, a leading space,
    // a sign and a character outside ASCII.
    for (const char* bad : {"", "0x", "123456789", "12g", " 10", "-1", "\xD9\xA3"})
        EXPECT_FALSE(parseWatchAddress(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(DebugWatchFormatTest, TypedValuesAreAddressesAboveTheBaseAndOffsetsBelow)
{
    InspectDomainDescriptor ram;
    ram.id = 2;
    ram.base = 0xFF0000;
    ram.size = 0x10000;
    // At or above the base the base is subtracted, 0xFF0010 - 0xFF0000 = 0x10; a value below it is
    // taken as the offset itself, so both spellings reach the same byte.
    EXPECT_EQ(placeWatch(0xFF0010, 1, &ram).offset, 0x10u);
    EXPECT_TRUE(placeWatch(0xFF0010, 1, &ram).inRange);
    EXPECT_EQ(placeWatch(0x10, 1, &ram).offset, 0x10u);
    // The whole width must fit: offset 0xFFFE + 2 is just the size 0x10000, while 0xFFFF + 2 in
    // the next check is one byte too many.
    EXPECT_TRUE(placeWatch(0xFFFFFE, 2, &ram).inRange);
    EXPECT_FALSE(placeWatch(0xFFFFFF, 2, &ram).inRange);
    EXPECT_FALSE(placeWatch(0x10000, 1, &ram).inRange) << "an offset past the end";
    // Without a domain the typed value is kept as the offset, but it can't be in range.
    const WatchPlacement none = placeWatch(0x10, 1, nullptr);
    EXPECT_EQ(none.offset, 0x10u);
    EXPECT_FALSE(none.inRange);
}

QList<DebugWatchEntry> withIds(std::initializer_list<quint32> ids)
{
    QList<DebugWatchEntry> entries;
    for (const quint32 id : ids) {
        DebugWatchEntry entry;
        entry.id = id;
        entries.append(entry);
    }
    return entries;
}

QList<quint32> idsOf(const QList<DebugWatchEntry>& entries)
{
    QList<quint32> ids;
    for (const DebugWatchEntry& entry : entries)
        ids.append(entry.id);
    return ids;
}

TEST(DebugWatchIdsTest, FreeIdsSkipZeroAndUsedIdsAndWrap)
{
    // The counter is the next id to try and moves past the one handed out. The second call finds
    // 0xFFFFFFFF used, passes 0, finds 1 used and returns 2.
    quint32 counter = 0xFFFFFFFE;
    EXPECT_EQ(takeFreeWatchId({0xFFFFFFFF}, counter), 0xFFFFFFFEu);
    EXPECT_EQ(counter, 0xFFFFFFFFu);
    EXPECT_EQ(takeFreeWatchId({0xFFFFFFFF, 1}, counter), 2u) << "past 2^32 - 1 and 0";
    EXPECT_EQ(counter, 3u);
}

TEST(DebugWatchIdsTest, UserListsKeepTheirFirstIdsAndNumberTheRest)
{
    // The second 5 and the 0 need new ids. Ids further down the list count as used already: 1 and
    // 2 belong to later rows, so numbering starts at 3, then 4, and leaves the counter at 5.
    QList<DebugWatchEntry> entries = withIds({5, 5, 0, 2, 1});
    quint32 counter = 1;
    assignUserWatchIds(entries, counter);
    EXPECT_EQ(idsOf(entries), (QList<quint32> {5, 3, 4, 2, 1}));
    EXPECT_EQ(counter, 5u);
}

TEST(DebugWatchIdsTest, ScriptIdsClashingWithRowsCountDownFromTheTop)
{
    // The 1 clashes with an existing row, 0 is no id and the second 7 repeats the first. These
    // three are numbered downwards in list order from 0xFFFFFFFE, as 0xFFFFFFFF is taken; the
    // first 7 and 0x80000001 stay.
    QList<DebugWatchEntry> entries = withIds({1, 0, 7, 7, 0x80000001});
    assignScriptWatchIds(entries, {1, 0xFFFFFFFF});
    EXPECT_EQ(idsOf(entries), (QList<quint32> {0xFFFFFFFE, 0xFFFFFFFD, 7, 0xFFFFFFFC, 0x80000001}));
}

} // namespace
