/*
 * Pins the rules a debugger project has to meet before it is accepted. Breakpoints, symbols and
 * watches are first checked one at a time, near the edges of their ranges. Lists and whole
 * projects are checked next, where duplicates and counts matter too. Those validators fill an
 * error text with the one-based position of the first bad record, and the order of their steps
 * decides which of several errors is reported.
 */
#include "debug/debug_project_check.h"

#include "debug_project_fixture.h"

#include <gtest/gtest.h>

namespace {

DebugBreakpoint breakpoint(quint32 target, quint32 events, quint32 first, quint32 last)
{
    DebugBreakpoint b;
    // A valid id, so that a refusal in the table comes from the target, the events or the range.
    b.id = 1;
    b.target = target;
    b.events = events;
    b.first = first;
    b.last = last;
    return b;
}

TEST(DebugProjectCheck, BreakpointRules)
{
    // Events are a mask of 1 (execute), 2 (read) and 4 (write), and the highest address depends on
    // the target. For SVP it depends on the event as well: execution ends at 0xFFFF, while a read
    // at 0x123456 is valid. Execution therefore can't be combined with a read in one breakpoint,
    // even at address 0.
    const struct {
        const char* name;
        DebugBreakpoint breakpoint;
        bool valid;
    } cases[] = {
        {"peer Main 68000", breakpoint(257, 1, 0, 0), true},
        {"target 0", breakpoint(0, 1, 0, 0), false},
        {"target 3", breakpoint(3, 1, 0, 0), false},
        {"target 64", breakpoint(64, 1, 0, 0), false},
        {"target 513", breakpoint(513, 1, 0, 0), false},
        {"target 512", breakpoint(512, 1, 0, 0), false},
        {"Z80 at 0xFFFF", breakpoint(2, 1, 0, 0xFFFF), true},
        {"Z80 at 0x10000", breakpoint(2, 1, 0, 0x10000), false},
        {"68000 at 0xFFFFFF", breakpoint(1, 7, 0, 0xFFFFFF), true},
        {"68000 at 0x1000000", breakpoint(1, 1, 0, 0x1000000), false},
        {"SH-2 at the top", breakpoint(8, 1, 0, 0xFFFFFFFF), true},
        {"SVP execution at 0xFFFF", breakpoint(32, 1, 0, 0xFFFF), true},
        {"SVP execution at 0x10000", breakpoint(32, 1, 0, 0x10000), false},
        {"SVP execution with read", breakpoint(32, 3, 0, 0), false},
        {"SVP read at 0x123456", breakpoint(32, 2, 0x123456, 0x123456), true},
        {"SVP write at 0x1000000", breakpoint(32, 4, 0, 0x1000000), false},
        {"reversed range", breakpoint(1, 1, 0x200, 0x1FF), false},
        {"no events", breakpoint(1, 0, 0, 0), false},
        {"event 8", breakpoint(1, 8, 0, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidBreakpoint(c.breakpoint), c.valid) << c.name;
    DebugBreakpoint b = breakpoint(1, 1, 0, 0);
    b.id = 0;
    EXPECT_FALSE(isValidBreakpoint(b));
    b.id = 1;
    // A condition may have 256 UTF-16 units. A lone surrogate is refused at any length, as it has
    // no valid UTF-8 form.
    b.condition = QString(256, QLatin1Char('a'));
    EXPECT_TRUE(isValidBreakpoint(b));
    b.condition.append(QLatin1Char('a'));
    EXPECT_FALSE(isValidBreakpoint(b));
    b.condition = QString(QChar(0xDC00));
    EXPECT_FALSE(isValidBreakpoint(b));
}

TEST(DebugProjectCheck, SymbolRulesAndKeys)
{
    // A symbol needs a label, a comment or a bookmark, and text made of blanks doesn't count. An
    // offset is valid only together with a source from 1 to 63; source 0 means the symbol is tied
    // to its address alone.
    const struct {
        const char* name;
        DebugProjectSymbol symbol;
        bool valid;
    } cases[] = {
        {"label", {1, 0x200, QStringLiteral("a"), QString(), false, 0, 0}, true},
        {"blank texts", {1, 0x200, QStringLiteral("  "), QStringLiteral(" \t"), false, 0, 0}, false},
        {"bookmark only", {1, 0x200, QString(), QString(), true, 0, 0}, true},
        {"offset without source", {1, 0x200, QStringLiteral("a"), QString(), false, 0, 5}, false},
        {"source 63", {1, 0x200, QStringLiteral("a"), QString(), false, 63, 5}, true},
        {"source 64", {1, 0x200, QStringLiteral("a"), QString(), false, 64, 0}, false},
        {"Z80 at 0x10000", {2, 0x10000, QStringLiteral("a"), QString(), false, 0, 0}, false},
        {"SVP at 0x10000", {32, 0x10000, QStringLiteral("a"), QString(), false, 0, 0}, false},
        {"label of 97", {1, 0, QString(97, QLatin1Char('l')), QString(), false, 0, 0}, false},
        {"comment of 512", {1, 0, QString(), QString(512, QLatin1Char('c')), false, 0, 0}, true},
        {"comment of 513", {1, 0, QString(), QString(513, QLatin1Char('c')), false, 0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidProjectSymbol(c.symbol), c.valid) << c.name;
    // The key is target, source and position in decimal. Without a source the position is the
    // address, 0x200 = 512; with one it is the offset, so the address 0x999 doesn't appear in the
    // second key.
    EXPECT_EQ(debugProjectSymbolKey({1, 0x200, {}, {}, true, 0, 0}), QStringLiteral("1:0:512"));
    EXPECT_EQ(debugProjectSymbolKey({1, 0x999, {}, {}, true, 3, 0x200}), QStringLiteral("1:3:512"));

    const DebugProjectSymbol logical {1, 0x200, QStringLiteral("a"), QString(), false, 0, 0};
    const DebugProjectSymbol bound {1, 0x200, QStringLiteral("b"), QString(), false, 1, 0x200};
    QString error;
    // Both symbols have address 0x200, but their keys are 1:0:512 and 1:1:512, so they can stand
    // side by side.
    EXPECT_TRUE(validateSymbols({logical, bound}, error));
    EXPECT_FALSE(validateSymbols({logical, logical}, error));
    EXPECT_EQ(error, QStringLiteral("Некорректная метка, заметка или закладка №2."));
    DebugProjectSymbol sameOffset = bound;
    // The new address doesn't help: the key is built from source and offset and stays 1:1:512, so
    // the third symbol is a duplicate of the second.
    sameOffset.address = 0x300;
    EXPECT_FALSE(validateSymbols({logical, bound, sameOffset}, error));
    EXPECT_EQ(error, QStringLiteral("Некорректная метка, заметка или закладка №3."));
}

TEST(DebugProjectCheck, WatchRules)
{
    const DebugWatchEntry base {1, 0, 2, 0, 1, 0, 0, QString()};
    // Changes a copy of the valid entry in one respect, so each refusal has a single cause.
    const auto with = [&base](auto change) {
        DebugWatchEntry w = base;
        change(w);
        return w;
    };
    EXPECT_TRUE(isValidWatchEntry(base));
    // The last byte may be 0xFFFFFFFF: 0xFFFFFFFE with width 2 ends exactly there, while width 4
    // would run past the 32-bit range. A 32-bit sum of offset and width would wrap to 0 in the
    // valid case.
    EXPECT_TRUE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.offset = 0xFFFFFFFE, w.width = 2; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.offset = 0xFFFFFFFE, w.width = 4; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.width = 3; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.domain = 0; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.domain = 19; })));
    EXPECT_TRUE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.domain = 18; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.instance = 2; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.id = 0; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.format = 4; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.order = 3; })));
    EXPECT_FALSE(isValidWatchEntry(with([](DebugWatchEntry& w) { w.name = QString(129, QLatin1Char('n')); })));

    DebugProject project;
    // The third watch repeats id 1 of the first. It is valid by itself, so the error comes from
    // comparing entries, and it names the later one.
    project.watches = {base, with([](DebugWatchEntry& w) { w.id = 2; }), base};
    QString error;
    EXPECT_FALSE(validateDebugProject(project, error));
    EXPECT_EQ(error, QStringLiteral("Некорректное наблюдение №3."));
}

TEST(DebugProjectCheck, ProjectStepsReportTheFirstFailure)
{
    // A successful check must not write to the error, which is why it starts with text that can be
    // recognised afterwards.
    QString error = QStringLiteral("untouched");
    EXPECT_TRUE(validateDebugProject(sampleDebugProject(), error));
    EXPECT_EQ(error, QStringLiteral("untouched"));

    DebugProject project;
    // 128 breakpoints with distinct ids are the most a project may hold, and the full list stays
    // in place while the name is tested.
    for (quint32 i = 1; i <= 128; ++i) {
        DebugBreakpoint b = breakpoint(1, 1, i, i);
        b.id = i;
        project.breakpoints.append(b);
    }
    project.game = QString(256, QLatin1Char('g'));
    EXPECT_TRUE(validateDebugProject(project, error));
    project.game.append(QLatin1Char('g'));
    EXPECT_FALSE(validateDebugProject(project, error));
    EXPECT_EQ(error, QStringLiteral("Некорректное название игры в проекте отладчика."));
    project.game = QString(QChar(0xD800)) + QStringLiteral("x");
    EXPECT_FALSE(validateDebugProject(project, error));
    EXPECT_EQ(error, QStringLiteral("Некорректное название игры в проекте отладчика."));
    // Counts come before the name.
    project.watches = QList<DebugWatchEntry>(129);
    EXPECT_FALSE(validateDebugProject(project, error));
    EXPECT_EQ(error, QStringLiteral("Слишком много записей в проекте отладчика."));
    project.watches.clear();
    project.game.clear();
    // The 129th breakpoint also repeats an id, yet the count is what gets reported.
    project.breakpoints.append(project.breakpoints.first());
    EXPECT_FALSE(validateDebugProject(project, error));
    EXPECT_EQ(error, QStringLiteral("Слишком много записей в проекте отладчика."));
    // Two breakpoints pass the count check, so the repeated id is now reached.
    project.breakpoints.resize(2);
    project.breakpoints[1].id = project.breakpoints[0].id;
    EXPECT_FALSE(validateDebugProject(project, error));
    EXPECT_EQ(error, QStringLiteral("Некорректная точка останова №2."));
}

} // namespace
