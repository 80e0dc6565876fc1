/*
 * Decides whether a debugger project may be saved or loaded. Each kind of entry has a predicate
 * for its own ranges and texts, and a list check that adds uniqueness and names the first bad
 * entry by its position from 1. validateDebugProject runs the size limits, the game name and then
 * the three list checks, stopping at the first failure. On success error is left as it was, so
 * callers clear it beforehand.
 */
#include "debug/debug_project_check.h"

#include "app/text_lookup.h"

#include <QSet>

namespace {

// These limits count UTF-16 units, so a character outside the basic plane uses two.
constexpr int kMaxGameUnits = 256;
constexpr int kMaxConditionUnits = 256;
constexpr int kMaxLabelUnits = 96;
constexpr int kMaxCommentUnits = 512;
constexpr int kMaxWatchNameUnits = 128;
constexpr quint32 kSvpBit = 32;

bool isWellFormed(const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate()) {
            // A high surrogate must be followed at once by a low one; the pair is then stepped
            // over together. An unpaired surrogate has no UTF-8 form and would not survive saving.
            if (i + 1 >= size || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (unit.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

bool isFittingText(const QString& text, int maxUnits)
{
    return text.size() <= maxUnits && isWellFormed(text);
}

// The CPU bit of an accepted target id, else 0.
quint32 targetBit(quint32 target)
{
    // A target is console * 256 + CPU bit, with console 0 or 1, hence at most 511. For example 264
    // is 256 + 8 and gives bit 8, while 3 has two bits set and gives 0.
    if (target > 511)
        return 0;
    const quint32 bit = target & 0xFF;
    switch (bit) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
        return bit;
    default:
        return 0;
    }
}

// Highest symbol address (and breakpoint address, but for the SVP's data
// breakpoints) of each processor.
quint32 addressLimit(quint32 bit)
{
    // Expects a bit that targetBit accepted; the default then covers 1 and 4, with 24-bit
    // addresses.
    switch (bit) {
    case 2:
    case kSvpBit:
        return 0xFFFF;
    case 8:
    case 16:
        return 0xFFFFFFFFu;
    default:
        return 0xFFFFFF;
    }
}

QString numbered(const char* source, qsizetype position)
{
    return translateText(QString::fromUtf8(source)).arg(position);
}

} // namespace

bool isValidBreakpoint(const DebugBreakpoint& breakpoint)
{
    // events is a mask of three bits with at least one set.
    if (breakpoint.id == 0 || breakpoint.events < 1 || breakpoint.events > 7 || breakpoint.last < breakpoint.first)
        return false;
    const quint32 bit = targetBit(breakpoint.target);
    if (bit == 0)
        return false;
    quint32 limit = addressLimit(bit);
    if (bit == kSvpBit) {
        // For this processor event bit 1 cannot be combined: 1 passes, 3 is refused. Without that
        // bit (2, 4 or 6) the range may reach 0xFFFFFF instead of 0xFFFF.
        if ((breakpoint.events & 1) && breakpoint.events != 1)
            return false;
        if (!(breakpoint.events & 1))
            limit = 0xFFFFFF;
    }
    // Testing last is enough, since first is not above it.
    return breakpoint.last <= limit && isFittingText(breakpoint.condition, kMaxConditionUnits);
}

bool isValidProjectSymbol(const DebugProjectSymbol& symbol)
{
    const quint32 bit = targetBit(symbol.cpu);
    if (bit == 0 || symbol.address > addressLimit(bit))
        return false;
    // A symbol tied to a logical address must keep offset 0, as its key leaves the offset out.
    if (symbol.source > 63 || (symbol.source == 0 && symbol.offset != 0))
        return false;
    if (!isFittingText(symbol.label, kMaxLabelUnits) || !isFittingText(symbol.comment, kMaxCommentUnits))
        return false;
    // A symbol without a bookmark and with only blank texts carries nothing and is refused.
    return symbol.bookmarked || !symbol.label.trimmed().isEmpty() || !symbol.comment.trimmed().isEmpty();
}

bool isValidWatchEntry(const DebugWatchEntry& watch)
{
    if (watch.id == 0 || watch.instance > 1 || watch.domain < 1 || watch.domain > 18)
        return false;
    if (watch.width != 1 && watch.width != 2 && watch.width != 4)
        return false;
    // The last byte must stay within 32 bits. Offset 0xFFFFFFFF passes with width 1 but not 2; in
    // 32-bit arithmetic the sum would wrap to 0 and pass.
    if (quint64(watch.offset) + watch.width - 1 > 0xFFFFFFFFull)
        return false;
    if (watch.format < 0 || watch.format > 3 || watch.order < 0 || watch.order > 2)
        return false;
    return isFittingText(watch.name, kMaxWatchNameUnits);
}

QString debugProjectSymbolKey(const DebugProjectSymbol& symbol)
{
    // Names the place a symbol belongs to: cpu 1, source 5, offset 16 gives "1:5:16" whatever its
    // address, so two symbols on one source byte collide even at different addresses. With source
    // 0 the address takes the last part.
    return QStringLiteral("%1:%2:%3")
        .arg(symbol.cpu)
        .arg(symbol.source)
        .arg(symbol.source != 0 ? symbol.offset : symbol.address);
}

bool validateBreakpoints(const QList<DebugBreakpoint>& breakpoints, QString& error)
{
    QSet<quint32> ids;
    ids.reserve(breakpoints.size());
    for (qsizetype i = 0; i < breakpoints.size(); ++i) {
        const DebugBreakpoint& breakpoint = breakpoints.at(i);
        // A repeated id is reported at its second occurrence.
        if (!isValidBreakpoint(breakpoint) || ids.contains(breakpoint.id)) {
            error = numbered("Некорректная точка останова №%1.", i + 1);
            return false;
        }
        ids.insert(breakpoint.id);
    }
    return true;
}

bool validateSymbols(const QList<DebugProjectSymbol>& symbols, QString& error)
{
    QSet<QString> keys;
    keys.reserve(symbols.size());
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const DebugProjectSymbol& symbol = symbols.at(i);
        const QString key = debugProjectSymbolKey(symbol);
        if (!isValidProjectSymbol(symbol) || keys.contains(key)) {
            error = numbered("Некорректная метка, заметка или закладка №%1.", i + 1);
            return false;
        }
        keys.insert(key);
    }
    return true;
}

namespace {

bool validateWatches(const QList<DebugWatchEntry>& watches, QString& error)
{
    QSet<quint32> ids;
    ids.reserve(watches.size());
    for (qsizetype i = 0; i < watches.size(); ++i) {
        const DebugWatchEntry& watch = watches.at(i);
        if (!isValidWatchEntry(watch) || ids.contains(watch.id)) {
            error = numbered("Некорректное наблюдение №%1.", i + 1);
            return false;
        }
        ids.insert(watch.id);
    }
    return true;
}

} // namespace

bool validateDebugProject(const DebugProject& project, QString& error)
{
    // Bounds the lists before they are walked; the list checks themselves do not limit the number
    // of entries.
    if (project.breakpoints.size() > kMaxProjectBreakpoints || project.symbols.size() > kMaxProjectSymbols
        || project.watches.size() > kMaxProjectWatches) {
        error = translateText(QStringLiteral("Слишком много записей в проекте отладчика."));
        return false;
    }
    if (!isFittingText(project.game, kMaxGameUnits)) {
        error = translateText(QStringLiteral("Некорректное название игры в проекте отладчика."));
        return false;
    }
    return validateBreakpoints(project.breakpoints, error) && validateSymbols(project.symbols, error)
        && validateWatches(project.watches, error);
}
