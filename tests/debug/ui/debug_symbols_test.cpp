// The symbol model's value functions: label lookup, import merging with the
// limit, project round trips, and a row's glyph and byte texts.
#include "debug/ui/debug_symbols.h"
#include "debug/ui/disassembly_rows.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A location of 0 leaves the label unbound, keyed by its address alone. The processor is fixed at
// 1, the key that the lookup test reads back from the index.
ScriptLabel scriptLabel(quint32 address, const char* name, quint64 location = 0)
{
    ScriptLabel label;
    label.cpu = 1;
    label.address = address;
    label.name = QString::fromUtf8(name);
    label.location = location;
    return label;
}

TEST(DebugSymbols, LabelLookup)
{
    DebugSymbols::SymbolMap user;
    user.insert(0x100, {QStringLiteral("start"), {}, false, 0x100});
    user.insert(0x200, {QStringLiteral("twice"), {}, false, 0x200});
    // A bound symbol is keyed by its source in the upper 32 bits and an offset in the lower ones,
    // while its address is stored apart. This makes it a second place for the name "twice".
    user.insert(quint64(1) << 32 | 0x300, {QStringLiteral("twice"), {}, false, 0x300});
    // The same name twice at one address counts as one label, as with "lua", but at two addresses
    // it is ambiguous, as with "split". At 0x700 a bound and an unbound label share an address.
    const DebugSymbols::ScriptLabelMap scripts = DebugSymbols::indexScriptLabels(
        {scriptLabel(0x100, "start"), scriptLabel(0x400, "lua"), scriptLabel(0x400, "lua"),
         scriptLabel(0x500, "split"), scriptLabel(0x600, "split"), scriptLabel(0x700, "bound", quint64(2) << 32 | 9),
         scriptLabel(0x700, "free")})
                                                       .value(1);
    using Match = DebugSymbols::LabelMatch;
    // "start" exists in both maps and the user's label wins. "Start" finds nothing, because case
    // matters.
    const struct {
        const char* name;
        Match::Kind kind;
        quint64 key;
        quint32 address;
    } cases[] = {
        {"start", Match::User, 0x100, 0x100},
        {"twice", Match::Ambiguous, 0, 0},
        {"lua", Match::Script, 0x400, 0x400},
        {"split", Match::Ambiguous, 0, 0},
        {"bound", Match::Script, quint64(2) << 32 | 9, 0x700},
        {"Start", Match::None, 0, 0},
        {"none", Match::None, 0, 0},
    };
    for (const auto& c : cases) {
        const Match match = DebugSymbols::findLabel(&user, &scripts, QString::fromUtf8(c.name));
        EXPECT_EQ(match.kind, c.kind) << c.name;
        // Without a single match there is no place to compare, so the zeros in those cases go
        // unread.
        if (c.kind == Match::User || c.kind == Match::Script) {
            EXPECT_EQ(match.key, c.key) << c.name;
            EXPECT_EQ(match.address, c.address) << c.name;
        }
    }
    // With the plain address as key only the unbound label applies. With the bound key below, the
    // bound label comes first and the unbound one follows.
    EXPECT_EQ(DebugSymbols::labelText(nullptr, &scripts, 0x700, 0x700), QStringLiteral("free (Lua)"));
    EXPECT_EQ(DebugSymbols::labelText(&user[0x100], &scripts, quint64(2) << 32 | 9, 0x700),
              QStringLiteral("start · bound (Lua) · free (Lua)"));
}

TEST(DebugSymbols, ImportStopsOnceTheLimitIsPassed)
{
    DebugSymbols::SymbolMap map;
    map.insert(0x10, {QStringLiteral("old"), QStringLiteral("note"), true, 0x10});
    // The first entry carries no comment and no bookmark, and merging keeps the old ones. Only the
    // label is replaced.
    QList<DebugLabelFile::Entry> entries = {{1, 0x10, QStringLiteral("new"), false, {}},
                                            {2, 0x20, QStringLiteral("b"), true, QStringLiteral("c")}};
    DebugSymbols::SymbolMap copy = map;
    // The last argument counts symbols held elsewhere. The merge replaces 0x10 and adds 0x20, so
    // the copy ends with 2 and the total is exactly the limit, which is still allowed.
    EXPECT_TRUE(DebugSymbols::mergeImport(copy, entries, DebugSymbols::kMaxSymbols - 2));
    EXPECT_EQ(copy.value(0x10).label, QStringLiteral("new"));
    EXPECT_EQ(copy.value(0x10).comment, QStringLiteral("note"));
    EXPECT_TRUE(copy.value(0x10).bookmarked);
    EXPECT_EQ(copy.value(0x20).comment, QStringLiteral("c"));
    EXPECT_EQ(map.value(0x10).label, QStringLiteral("old")) << "the copy is edited alone";

    // The copy is made afresh, since the first merge already put 0x20 into it. One more symbol
    // elsewhere now takes the total past the limit.
    copy = map;
    EXPECT_FALSE(DebugSymbols::mergeImport(copy, entries, DebugSymbols::kMaxSymbols - 1));
}

TEST(DebugSymbols, ProjectEntriesKeepTheirPlaces)
{
    DebugProjectSymbol bound;
    bound.cpu = 257;
    bound.address = 0x300000;
    bound.label = QStringLiteral("bank");
    bound.source = 1;
    bound.offset = 0x80000;
    DebugProjectSymbol plain;
    plain.cpu = 2;
    plain.address = 0x38;
    plain.comment = QStringLiteral("irq");
    plain.offset = 0; // logical: no offset
    const DebugSymbols::ProcessorSymbols symbols = DebugSymbols::fromProject({bound, plain});
    EXPECT_EQ(DebugSymbols::count(symbols), 2);
    EXPECT_TRUE(symbols.value(257).contains(quint64(1) << 32 | 0x80000));
    // Processor 2 comes out ahead of 257 although it was given second, so the saved order does not
    // follow the input order.
    EXPECT_EQ(DebugSymbols::toProject(symbols), QList<DebugProjectSymbol>({plain, bound}));
}

TEST(DisassemblyRows, BreakpointGlyphsAndBytes)
{
    DebugBreakpoint held;
    held.id = 1;
    held.target = 1;
    held.events = 5;
    held.first = 0x10;
    held.last = 0x20;
    DebugBreakpoint disabled = held;
    disabled.enabled = false;
    DebugBreakpoint edited = held;
    edited.condition = QStringLiteral("d0 == 1");
    DebugBreakpoint other = held;
    other.target = 257;
    // The breakpoint for target 257 is dropped, so one range remains. It is the same in both
    // lists, which gives glyph 2.
    const auto active = DisassemblyRows::executionRanges({held, other}, {held}, 1);
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(DisassemblyRows::breakpointGlyph(active, 0x10), 2);
    // The last address, 0x20, belongs to the range, so 0x21 is the first one outside it.
    EXPECT_EQ(DisassemblyRows::breakpointGlyph(active, 0x21), 0);
    // Glyph 3 appears when the two lists disagree, whether over the enabled flag or, in the next
    // check, over the condition.
    EXPECT_EQ(DisassemblyRows::breakpointGlyph(DisassemblyRows::executionRanges({held}, {disabled}, 1), 0x10), 3);
    EXPECT_EQ(DisassemblyRows::breakpointGlyph(DisassemblyRows::executionRanges({edited}, {held}, 1), 0x10), 3);
    // Equal breakpoints are not merged, so 200 of them run into the cap on ranges.
    QList<DebugBreakpoint> many(200, held);
    EXPECT_EQ(DisassemblyRows::executionRanges(many, {}, 1).size(), DisassemblyRows::kMaxRanges);

    DebugInstructionRecord line;
    line.decoded = 1;
    line.length = 0;
    EXPECT_EQ(DisassemblyRows::bytesText(line), QString());
    line.length = 3;
    line.bytes[0] = 0xAB;
    EXPECT_EQ(DisassemblyRows::bytesText(line), QStringLiteral("AB 00 00"));
    // With no terminator in the array, reading has to end at its size, 160 characters.
    std::memset(line.text, 'x', sizeof line.text); // no terminator
    EXPECT_EQ(DisassemblyRows::instructionText(line).size(), 160);
    // Empty cells are left out together with their tabs, so no double or trailing tab appears.
    EXPECT_EQ(DisassemblyRows::copiedRow({QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}),
              QStringLiteral("a\tb"));
}

} // namespace
