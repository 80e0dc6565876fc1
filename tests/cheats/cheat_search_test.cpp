/*
 * Drives CheatSearch one step at a time through run(), which hands over a whole memory image and
 * returns the refusal text. A step either restarts, taking its candidates afresh from the image,
 * or filters the candidates left by the step before. Tests of filtering therefore begin with a
 * restarting step, and the rows they read back carry both the current value and the one from the
 * previous image. Refusals are compared by their full text, so a changed message fails here as
 * well.
 */
#include "cheats/cheat_search.h"

#include "media/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// An even base: 65536 bytes from here end at 0xFFFFFF. The parity matters because big-endian
// searches of 2 and 4 bytes step over even addresses.
constexpr quint32 kMegaDriveBase = 0xFF0000;
constexpr quint32 kEightBitBase = 0xC000;

// The comparison is a plain int, not the enum, so that values outside it, such as 6 and -1, can be
// passed in. With restart false the step narrows the existing candidates.
struct Step {
    int width;
    int comparison;
    quint32 value;
    bool restart;
};

// Runs one step; the refusal text, or empty.
QString run(CheatSearch& search, const QByteArray& memory, quint32 base, bool bigEndian, const Step& step)
{
    // Starts non-empty so that a successful search has to clear it: a text left over would
    // contradict ok in the check below.
    QString error = QStringLiteral("stale");
    const bool ok
        = search.search(memory, base, bigEndian, step.width, step.comparison, step.value, step.restart, &error);
    EXPECT_EQ(ok, error.isEmpty()) << error.toStdString();
    return error;
}

// An Unknown step with restart keeps every offset it considers, so the candidate count shows which
// offsets the width and byte order allow.
TEST(CheatSearchTest, NewSearchesTakeTheOffsetsOfTheirWidth)
{
    // Big-endian values wider than a byte start at even addresses, others anywhere they fit. For 4
    // bytes in 65536 the last start is 65532, giving 65532 / 2 + 1 = 32767. Little-endian 4 bytes
    // in 8192 give 8192 - 3 = 8189. In the last row the base is odd, so evenness is that of the
    // address and not of the offset: starts are offsets 1, 3 .. 8189, which makes 4095.
    const struct {
        qsizetype size;
        quint32 base;
        bool bigEndian;
        int width;
        qsizetype candidates;
        quint32 firstAddress;
        quint32 secondAddress;
    } cases[] = {
        {65536, kMegaDriveBase, true, 2, 32768, kMegaDriveBase, kMegaDriveBase + 2},
        {65536, kMegaDriveBase, true, 1, 65536, kMegaDriveBase, kMegaDriveBase + 1},
        {65536, kMegaDriveBase, true, 4, 32767, kMegaDriveBase, kMegaDriveBase + 2},
        {8192, kEightBitBase, false, 4, 8189, kEightBitBase, kEightBitBase + 1},
        {8192, kMegaDriveBase + 1, true, 2, 4095, kMegaDriveBase + 2, kMegaDriveBase + 4},
    };
    for (const auto& c : cases) {
        CheatSearch search;
        ASSERT_EQ(run(search, QByteArray(c.size, '\0'), c.base, c.bigEndian, {c.width, CheatSearch::Unknown, 0, true}),
                  QString());
        EXPECT_EQ(search.candidateCount(), c.candidates) << c.width;
        const QList<CheatSearchRow> rows = search.results(256);
        ASSERT_EQ(rows.size(), 256);
        EXPECT_EQ(rows[0].address, c.firstAddress);
        EXPECT_EQ(rows[1].address, c.secondAddress);
    }
}

TEST(CheatSearchTest, ValuesReadInTheMemorysByteOrder)
{
    // The length is given explicitly, so the array holds just the four bytes without the
    // terminating zero.
    const QByteArray bytes("\x12\x34\x56\x78", 4);
    EXPECT_EQ(CheatSearch::readValue(bytes, 0, true, 4), 0x12345678u);
    EXPECT_EQ(CheatSearch::readValue(bytes, 0, false, 4), 0x78563412u);
    // readValue takes an odd offset even for big-endian memory; the alignment rule belongs to the
    // search alone.
    EXPECT_EQ(CheatSearch::readValue(bytes, 1, true, 2), 0x3456u);
    EXPECT_EQ(CheatSearch::readValue(bytes, 1, false, 2), 0x5634u);
    EXPECT_EQ(CheatSearch::readValue(bytes, 3, false, 1), 0x78u);
    // A width of 0 reads no bytes and yields 0.
    EXPECT_EQ(CheatSearch::readValue(bytes, 0, true, 0), 0u);
}

TEST(CheatSearchTest, FiltersCompareWithTheStepBefore)
{
    // Offsets 0..3 go 0xFF->0x00, 0x00->0xFF, 5->5, 5->9.
    const QByteArray before("\xFF\x00\x05\x05", 4);
    const QByteArray after("\x00\xFF\x05\x09", 4);
    // Equal looks at the new value only, so 9 finds offset 3. The order is unsigned: 0xFF to 0x00
    // counts as a decrease and 0x00 to 0xFF as an increase, which signed bytes would turn round.
    // Unknown as a filter drops nothing but still moves on to the new image.
    const struct {
        int comparison;
        quint32 value;
        std::vector<quint32> offsets;
    } cases[] = {
        {CheatSearch::Equal, 9, {3}},
        {CheatSearch::Changed, 0, {0, 1, 3}},
        {CheatSearch::Unchanged, 0, {2}},
        {CheatSearch::Increased, 0, {1, 3}},
        {CheatSearch::Decreased, 0, {0}},
        {CheatSearch::Unknown, 0, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        CheatSearch search;
        ASSERT_EQ(run(search, before, kEightBitBase, false, {1, CheatSearch::Unknown, 0, true}), QString());
        for (const CheatSearchRow& row : search.results(10))
            EXPECT_EQ(row.previous, row.value) << "a new search has no previous values";
        ASSERT_EQ(run(search, after, kEightBitBase, false, {1, c.comparison, c.value, false}), QString());
        std::vector<quint32> offsets;
        for (const CheatSearchRow& row : search.results(10)) {
            offsets.push_back(row.address - kEightBitBase);
            // The cast through uchar keeps 0xFF at 255; where char is signed, a direct conversion
            // to quint32 would give 0xFFFFFFFF.
            EXPECT_EQ(row.previous, quint32(uchar(before[row.address - kEightBitBase])));
            EXPECT_EQ(row.value, quint32(uchar(after[row.address - kEightBitBase])));
        }
        EXPECT_EQ(offsets, c.offsets) << c.comparison;
    }
}

TEST(CheatSearchTest, RefusalsLeaveTheStateAsItWas)
{
    const QByteArray memory(64, '\x07');
    CheatSearch search;
    EXPECT_EQ(run(search, memory, kEightBitBase, false, {1, CheatSearch::Changed, 0, false}),
              QStringLiteral("Сначала начните поиск."));
    EXPECT_FALSE(search.isActive());
    // All 64 bytes are 7, so this leaves 64 candidates, the number each refusal below must
    // preserve.
    ASSERT_EQ(run(search, memory, kEightBitBase, false, {1, CheatSearch::Equal, 7, true}), QString());
    ASSERT_EQ(search.candidateCount(), 64);

    const QString changed = QStringLiteral("Память или формат значения изменились. Начните новый поиск.");
    // The rows share one search and run in order, so each also shows that the refusals before it
    // did no harm. The base 0xFFFFFFF0 leaves 16 addresses below the 32-bit limit, too few for 64
    // bytes. The four rows that expect the changed text differ from the active search in width,
    // base, byte order and size in turn. The value limits are one past the largest: 256 for one
    // byte, 65536 for two.
    const struct {
        QByteArray memory;
        quint32 base;
        bool bigEndian;
        Step step;
        QString error;
    } cases[] = {
        {memory, kEightBitBase, false, {3, CheatSearch::Unknown, 0, true},
         QStringLiteral("Размер значения должен быть 1, 2 или 4 байта.")},
        {memory, kEightBitBase, false, {1, 6, 0, false}, QStringLiteral("Неизвестное условие поиска.")},
        {memory, kEightBitBase, false, {1, -1, 0, false}, QStringLiteral("Неизвестное условие поиска.")},
        {QByteArray(1, '\0'), kEightBitBase, false, {2, CheatSearch::Unknown, 0, true},
         QStringLiteral("Недопустимый диапазон памяти для поиска.")},
        {QByteArray(CheatSearch::kMaxMemoryBytes + 1, '\0'), 0, false, {1, CheatSearch::Unknown, 0, true},
         QStringLiteral("Недопустимый диапазон памяти для поиска.")},
        {memory, 0xFFFFFFF0u, false, {1, CheatSearch::Unknown, 0, true},
         QStringLiteral("Недопустимый диапазон памяти для поиска.")},
        {memory, kEightBitBase, false, {1, CheatSearch::Increased, 0, true},
         QStringLiteral("Для сравнения нужен предыдущий снимок памяти.")},
        {memory, kEightBitBase, false, {2, CheatSearch::Changed, 0, false}, changed},
        {memory, kEightBitBase + 2, false, {1, CheatSearch::Changed, 0, false}, changed},
        {memory, kEightBitBase, true, {1, CheatSearch::Changed, 0, false}, changed},
        {QByteArray(32, '\x07'), kEightBitBase, false, {1, CheatSearch::Changed, 0, false}, changed},
        {memory, kEightBitBase, false, {1, CheatSearch::Equal, 256, false},
         QStringLiteral("Значение не помещается в выбранный размер.")},
        {memory, kEightBitBase, false, {2, CheatSearch::Equal, 65536, true},
         QStringLiteral("Значение не помещается в выбранный размер.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(search, c.memory, c.base, c.bigEndian, c.step), c.error);
        EXPECT_EQ(search.candidateCount(), 64);
        EXPECT_TRUE(search.isActive());
    }
    // The value is not looked at for the other conditions.
    EXPECT_EQ(run(search, memory, kEightBitBase, false, {1, CheatSearch::Unknown, 256, true}), QString());
}

TEST(CheatSearchTest, AnEmptyFilterStaysActiveAndResetEndsTheSearch)
{
    // No candidates and no search are different states: a further filter is accepted in the first
    // and refused in the second.
    CheatSearch search;
    ASSERT_EQ(run(search, QByteArray(16, '\x01'), kEightBitBase, false, {1, CheatSearch::Equal, 1, true}), QString());
    ASSERT_EQ(run(search, QByteArray(16, '\x01'), kEightBitBase, false, {1, CheatSearch::Changed, 0, false}),
              QString());
    EXPECT_EQ(search.candidateCount(), 0);
    EXPECT_TRUE(search.isActive());
    // The bytes differ from the last image, yet nothing comes back: a filter does not bring
    // dropped offsets in again.
    EXPECT_EQ(run(search, QByteArray(16, '\x02'), kEightBitBase, false, {1, CheatSearch::Changed, 0, false}),
              QString());
    EXPECT_TRUE(search.results(256).isEmpty());

    search.reset();
    EXPECT_FALSE(search.isActive());
    EXPECT_EQ(run(search, QByteArray(16, '\x01'), kEightBitBase, false, {1, CheatSearch::Changed, 0, false}),
              QStringLiteral("Сначала начните поиск."));
}

TEST(CheatSearchTest, ResultsListTheFirstCandidatesInOrder)
{
    // Every fourth byte is 1, so result i must lie at offset 4 * i; row 255, the last one asked
    // for, is at offset 1020.
    QByteArray memory(4000, '\0');
    for (int i = 0; i < 1000; ++i)
        memory[i * 4] = 1;
    CheatSearch search;
    ASSERT_EQ(run(search, memory, kEightBitBase, false, {1, CheatSearch::Equal, 1, true}), QString());
    EXPECT_EQ(search.candidateCount(), 1000);
    const QList<CheatSearchRow> rows = search.results(256);
    ASSERT_EQ(rows.size(), 256);
    for (int i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].address, kEightBitBase + quint32(i) * 4);
    // The limit is an upper bound: 0 gives no rows, and 2000 gives just the 1000 that exist.
    EXPECT_TRUE(search.results(0).isEmpty());
    EXPECT_EQ(search.results(2000).size(), 1000);
}

} // namespace
