/*
 * Narrows a set of memory offsets step by step. search checks its arguments through refusal, then
 * either builds the candidates from scratch in newSearch or thins them in filter against the copy
 * of the step before. Both passes are instantiated for each pair of reader and test, which keeps
 * the choice of width, byte order and comparison out of the inner loop. results turns the stored
 * offsets and copies back into addresses and values. Candidates stay in rising order, since both
 * passes walk the offsets upwards.
 */
#include "cheats/cheat_search.h"

#include "app/text_lookup.h"

namespace {

// Runs pass with the test of the comparison as a function object, so that
// the loop over the candidates has no switch in it.
template <typename Pass>
void withTest(int comparison, quint32 value, Pass&& pass)
{
    switch (comparison) {
    case CheatSearch::Equal:
        return pass([value](quint32 current, quint32) { return current == value; });
    case CheatSearch::Changed:
        return pass([](quint32 current, quint32 previous) { return current != previous; });
    case CheatSearch::Unchanged:
        return pass([](quint32 current, quint32 previous) { return current == previous; });
    case CheatSearch::Increased:
        return pass([](quint32 current, quint32 previous) { return current > previous; });
    case CheatSearch::Decreased:
        return pass([](quint32 current, quint32 previous) { return current < previous; });
    // Unknown lands here and keeps every offset; refusal has already turned away numbers outside
    // the enum.
    default:
        return pass([](quint32, quint32) { return true; });
    }
}

// Step i places the i-th most significant byte. For the bytes 12 34 (hex) and width 2, big-endian
// order gives 0x1234; little-endian order takes data[1] first and gives 0x3412.
inline quint32 readBytes(const uchar* data, int width, bool bigEndian)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value |= quint32(data[bigEndian ? i : width - 1 - i]) << (8 * (width - 1 - i));
    return value;
}

template <int Width, bool BigEndian>
struct FixedReader {
    quint32 operator()(const uchar* data) const { return readBytes(data, Width, BigEndian); }
};

// Runs pass with a reader of the width and byte order, chosen once; each
// reader is its own type, so that the pass is built and inlined per reader.
template <typename Pass>
void withReader(int width, bool bigEndian, Pass&& pass)
{
    // Packs width and byte order into one number: 2 bytes big-endian give 2 * 2 + 1 = 5. A single
    // byte has no order, so 2 and 3 share a reader; the default is 4 bytes big-endian, 9.
    switch (width * 2 + (bigEndian ? 1 : 0)) {
    case 2:
    case 3:
        return pass(FixedReader<1, true>());
    case 4:
        return pass(FixedReader<2, false>());
    case 5:
        return pass(FixedReader<2, true>());
    case 8:
        return pass(FixedReader<4, false>());
    default:
        return pass(FixedReader<4, true>());
    }
}

// Width 4 is handled apart because shifting a 32-bit value by 32 is undefined. Width 1 gives the
// mask (1 << 8) - 1 = 0xFF.
quint32 lowBits(quint32 value, int width)
{
    return width == 4 ? value : value & ((1u << (8 * width)) - 1);
}

} // namespace

void CheatSearch::reset()
{
    *this = CheatSearch();
}

// Nothing is checked here: the caller has to keep offset + width within bytes.
quint32 CheatSearch::readValue(const QByteArray& bytes, quint32 offset, bool bigEndian, int width)
{
    return readBytes(reinterpret_cast<const uchar*>(bytes.constData()) + offset, width, bigEndian);
}

// The reason the step cannot run, or an empty text.
QString CheatSearch::refusal(const QByteArray& memory, quint32 base, bool bigEndian, int width, int comparison,
                             quint32 value, bool restart) const
{
    // Comes first, because later tests shift by the width and compare the memory size with it.
    if (width != 1 && width != 2 && width != 4)
        return translateText(QStringLiteral("Размер значения должен быть 1, 2 или 4 байта."));
    if (comparison < 0 || comparison > Unknown)
        return translateText(QStringLiteral("Неизвестное условие поиска."));
    // The sum is taken in 64 bits so that it cannot wrap. The range may end exactly at 4 GiB: base
    // 0xFFFF0000 with 0x10000 bytes passes, one byte more does not.
    if (memory.size() < width || memory.size() > kMaxMemoryBytes
        || quint64(base) + quint64(memory.size()) > (1ull << 32))
        return translateText(QStringLiteral("Недопустимый диапазон памяти для поиска."));
    if (restart && comparison != Equal && comparison != Unknown)
        return translateText(QStringLiteral("Для сравнения нужен предыдущий снимок памяти."));
    if (!restart && !m_active)
        return translateText(QStringLiteral("Сначала начните поиск."));
    // The stored offsets and the earlier copy only match memory of the same base, size and value
    // format.
    if (!restart
        && (base != m_base || bigEndian != m_bigEndian || width != m_width || memory.size() != m_current.size()))
        return translateText(QStringLiteral("Память или формат значения изменились. Начните новый поиск."));
    // Width 1 refuses values from 1 << 8 = 256 up. The width < 4 test also keeps the shift below
    // 32.
    if (comparison == Equal && width < 4 && value >= (1u << (8 * width)))
        return translateText(QStringLiteral("Значение не помещается в выбранный размер."));
    return {};
}

bool CheatSearch::search(const QByteArray& memory, quint32 base, bool bigEndian, int width, int comparison,
                         quint32 value, bool restart, QString* error)
{
    const QString reason = refusal(memory, base, bigEndian, width, comparison, value, restart);
    if (error)
        *error = reason;
    if (!reason.isEmpty())
        return false;
    if (restart)
        newSearch(memory, base, bigEndian, width, comparison, lowBits(value, width));
    else
        filter(memory, comparison, lowBits(value, width));
    m_base = base;
    m_bigEndian = bigEndian;
    m_width = width;
    m_active = true;
    return true;
}

// Multi-byte values of a big-endian memory start at even addresses only.
// Every tested offset is written and only the kept ones advance the end, so
// the passes do not branch on the memory's contents.
void CheatSearch::newSearch(const QByteArray& memory, quint32 base, bool bigEndian, int width, int comparison,
                            quint32 value)
{
    // Copies the bytes instead of sharing the caller's buffer, so later changes to that buffer
    // cannot reach the stored copy.
    const QByteArray fresh(memory.constData(), memory.size());
    // The last offset at which a whole value fits; refusal has made sure that the memory is no
    // smaller than one value.
    const quint32 last = quint32(fresh.size() - width);
    const bool aligned = width > 1 && bigEndian;
    // With an odd base the even addresses lie at odd offsets: for base 0xFF0001, offset 1 is
    // address 0xFF0002.
    const quint32 start = aligned ? (base & 1u) : 0;
    const quint32 step = aligned ? 2 : 1;
    // One slot per tested offset: 8 bytes at width 2 and start 0 give last = 6 and 6 / 2 + 1 = 4
    // slots. An odd base with just two bytes gives start 1 beyond last 0, hence none.
    std::vector<quint32> kept(start <= last ? (last - start) / step + 1 : 0);
    size_t count = 0;
    const auto* bytes = reinterpret_cast<const uchar*>(fresh.constData());
    withReader(width, bigEndian, [&](auto read) {
        withTest(comparison, value, [&](auto test) {
            for (quint32 offset = start; offset <= last && !kept.empty(); offset += step) {
                kept[count] = offset;
                // The 0 stands in for a previous value; only Equal and Unknown reach a new search,
                // and neither looks at it.
                count += test(read(bytes + offset), 0) ? 1 : 0;
            }
        });
    });
    kept.resize(count);
    // An empty earlier copy tells results that there is no previous value to show.
    m_previous.clear();
    m_current = fresh;
    m_candidates = std::move(kept);
}

void CheatSearch::filter(const QByteArray& memory, int comparison, quint32 value)
{
    const QByteArray fresh(memory.constData(), memory.size());
    std::vector<quint32> kept(m_candidates.size());
    size_t count = 0;
    const auto* now = reinterpret_cast<const uchar*>(fresh.constData());
    // Until the pass is over, m_current still holds the memory of the step before.
    const auto* before = reinterpret_cast<const uchar*>(m_current.constData());
    withReader(m_width, m_bigEndian, [&](auto read) {
        withTest(comparison, value, [&](auto test) {
            for (const quint32 offset : m_candidates) {
                kept[count] = offset;
                count += test(read(now + offset), read(before + offset)) ? 1 : 0;
            }
        });
    });
    kept.resize(count);
    m_previous = std::move(m_current);
    m_current = fresh;
    m_candidates = std::move(kept);
}

QList<CheatSearchRow> CheatSearch::results(int maxRows) const
{
    QList<CheatSearchRow> rows;
    if (maxRows < 1 || !m_active)
        return rows;
    const qsizetype count = qMin<qsizetype>(maxRows, candidateCount());
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 offset = m_candidates[size_t(i)];
        const quint32 value = readValue(m_current, offset, m_bigEndian, m_width);
        const quint32 previous = m_previous.isEmpty() ? value : readValue(m_previous, offset, m_bigEndian, m_width);
        // The sum cannot wrap, because refusal keeps the whole range within 32-bit addresses.
        rows.append(CheatSearchRow {m_base + offset, previous, value});
    }
    return rows;
}
