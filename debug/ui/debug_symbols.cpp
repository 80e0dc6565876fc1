/*
 * Converts debugger symbols between the project's flat list and per-processor maps, and answers
 * lookups over them. A symbol or script label is filed under a 64-bit key: a source number in the
 * upper half with an offset in the lower half, or a plain address when the upper half is zero. The
 * conversions, the label text, the name search and the import all depend on this one key layout.
 * Nothing is kept between calls; the maps belong to the caller.
 */
#include "debug/ui/debug_symbols.h"

#include "app/text_lookup.h"

namespace DebugSymbols {

namespace {

constexpr int kConsoleShift = 8;
const QString kSeparator = QStringLiteral(" · ");

quint64 scriptLabelKey(const ScriptLabel& label)
{
    // A nonzero upper half means the label is bound to a source. 0x200000010 is used as it is,
    // while 0x10 has no source and gives way to the label's address.
    return label.location >> 32 != 0 ? label.location : label.address;
}

void appendPart(QString& text, const QString& part)
{
    if (!text.isEmpty())
        text += kSeparator;
    text += part;
}

void appendScriptLabels(QString& text, const ScriptLabelMap& scripts, quint64 key)
{
    // constFind leaves the map unchanged when the key is missing, where operator[] on a mutable
    // hash would add an empty list.
    const auto found = scripts.constFind(key);
    if (found == scripts.cend())
        return;
    for (const ScriptLabel& label : *found)
        appendPart(text, translateText(QStringLiteral("%1 (Lua)")).arg(label.name));
}

} // namespace

ProcessorScriptLabels indexScriptLabels(const QList<ScriptLabel>& labels)
{
    ProcessorScriptLabels index;
    // The shift binds before the OR: console 1 with CPU 2 gives 0x102. A CPU number has to stay
    // below 256 or it would run into the console bits.
    for (const ScriptLabel& label : labels)
        index[label.console << kConsoleShift | label.cpu][scriptLabelKey(label)].append(label);
    return index;
}

ProcessorSymbols fromProject(const QList<DebugProjectSymbol>& entries)
{
    ProcessorSymbols symbols;
    for (const DebugProjectSymbol& entry : entries) {
        // Source 2 with offset 0x10 becomes 0x200000010. The widening comes before the shift,
        // since shifting a 32-bit value by 32 is undefined.
        const quint64 key = entry.source != 0 ? quint64(entry.source) << 32 | entry.offset : entry.address;
        symbols[entry.cpu].insert(key, DebugSymbol {entry.label, entry.comment, entry.bookmarked, entry.address});
    }
    return symbols;
}

// Splits the key as fromProject built it. The address is taken from the symbol and not from the
// key, because a source key does not contain it.
QList<DebugProjectSymbol> toProject(const ProcessorSymbols& symbols)
{
    QList<DebugProjectSymbol> entries;
    for (auto processor = symbols.cbegin(); processor != symbols.cend(); ++processor) {
        for (auto symbol = processor->cbegin(); symbol != processor->cend(); ++symbol) {
            DebugProjectSymbol entry;
            entry.cpu = processor.key();
            entry.address = symbol->address;
            entry.label = symbol->label;
            entry.comment = symbol->comment;
            entry.bookmarked = symbol->bookmarked;
            entry.source = quint32(symbol.key() >> 32);
            entry.offset = entry.source != 0 ? quint32(symbol.key()) : 0;
            entries.append(entry);
        }
    }
    return entries;
}

qsizetype count(const ProcessorSymbols& symbols)
{
    qsizetype total = 0;
    for (const SymbolMap& map : symbols)
        total += map.size();
    return total;
}

// Either pointer may be null and then adds nothing. Label "main", comment "entry" and script label
// "loop" give "main · entry · loop (Lua)".
QString labelText(const DebugSymbol* symbol, const ScriptLabelMap* scripts, quint64 key, quint32 address)
{
    QString text;
    if (symbol) {
        text = symbol->label;
        if (!symbol->comment.isEmpty())
            appendPart(text, symbol->comment);
    }
    if (scripts) {
        appendScriptLabels(text, *scripts, key);
        // Script labels without a source are filed under the address, so a row with a source key
        // needs this second lookup. When both keys are equal it would list the labels twice.
        if (key != address)
            appendScriptLabels(text, *scripts, address);
    }
    return text;
}

LabelMatch findLabel(const SymbolMap* user, const ScriptLabelMap* scripts, const QString& name)
{
    LabelMatch match;
    if (user) {
        for (auto symbol = user->cbegin(); symbol != user->cend(); ++symbol) {
            if (symbol->label != name)
                continue;
            // A second user symbol with the name ends the search; the ambiguous result carries key
            // 0 and address 0.
            if (match.kind == LabelMatch::User)
                return {LabelMatch::Ambiguous};
            match = {LabelMatch::User, symbol.key(), symbol->address};
        }
    }
    // A user label hides script labels of the same name, so the scripts are searched only when no
    // user symbol matched.
    if (match.kind != LabelMatch::None || !scripts)
        return match;
    for (auto place = scripts->cbegin(); place != scripts->cend(); ++place) {
        for (const ScriptLabel& label : *place) {
            if (label.name != name)
                continue;
            // The same name repeated under one key is still one place, and the first label found
            // supplies the address.
            if (match.kind == LabelMatch::Script && match.key != place.key())
                return {LabelMatch::Ambiguous};
            if (match.kind == LabelMatch::None)
                match = {LabelMatch::Script, place.key(), label.address};
        }
    }
    return match;
}

bool mergeImport(SymbolMap& map, const QList<DebugLabelFile::Entry>& entries, qsizetype otherSymbols)
{
    for (const DebugLabelFile::Entry& entry : entries) {
        // Creates the symbol or updates the one at this address; an existing bookmark stays, and
        // so does the comment unless the entry sets one.
        DebugSymbol& symbol = map[entry.address];
        symbol.address = entry.address;
        symbol.label = entry.label;
        if (entry.setsComment)
            symbol.comment = entry.comment;
        // Checked after the insertion, so replacing a symbol does not count as growth. With 4000
        // symbols elsewhere, a 97th in this map makes 4097 and fails.
        if (otherSymbols + map.size() > kMaxSymbols)
            return false;
    }
    return true;
}

} // namespace DebugSymbols
