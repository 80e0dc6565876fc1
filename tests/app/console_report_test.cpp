// Reports on stderr are one line whatever the text holds.
#include "app/console_report.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleReport, MakesEveryTextOneLine)
{
    struct Case {
        QString text;
        QString line;
    };
    // Lines are trimmed, blank ones are dropped and the rest are joined with "; ", so "
    // first\nsecond \r\n\n third\n" gives three parts. After a colon a plain space joins instead.
    // U+2028 breaks a line too, while a tab is kept as ordinary text.
    const Case cases[] = {
        {QStringLiteral("Некорректный размер ROM."), QStringLiteral("Некорректный размер ROM.")},
        {QStringLiteral("  first\nsecond \r\n\n third\n"), QStringLiteral("first; second; third")},
        {QStringLiteral("a\u2028b"), QStringLiteral("a; b")},
        {QStringLiteral("Не удалось записать %1:\n  диск заполнен"), QStringLiteral("Не удалось записать %1: диск заполнен")},
        {QStringLiteral("tab\tstays"), QStringLiteral("tab\tstays")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asOneLine(c.text), c.line) << c.text.toStdString();
}

} // namespace
