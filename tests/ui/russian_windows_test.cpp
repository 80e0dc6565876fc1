// The windows with the Russian source texts, the longest texts a language
// file can bring: every window and dialog is whole on every tab and page at
// its first size on a 1280 × 720 screen (see window_fit).
#include "app/text_lookup.h"
#include "tests/ui/window_tour.h"

#include <QApplication>
#include <QFontInfo>

#include <iostream>

namespace {

class RussianWindowTour : public WindowTour {
protected:
    void SetUp() override { ASSERT_EQ(currentLanguageCode(), QStringLiteral("ru")); }
};

TEST_F(RussianWindowTour, EveryWindowIsWhole)
{
    QStringList titles;
    tourEveryWindow([&](const QString&, const QWidget& root) { titles.append(root.windowTitle()); });
    EXPECT_TRUE(titles.contains(QStringLiteral("Звуковые каналы"))) << "the windows show the Russian texts";
    std::cout << "first sizes under " << QFontInfo(QApplication::font()).family().toStdString() << ": "
              << sizes.join(QStringLiteral(", ")).toStdString() << std::endl;
    EXPECT_TRUE(cuts.isEmpty()) << "under " << QFontInfo(QApplication::font()).family().toStdString() << ":\n"
                                << cuts.join(u'\n').toStdString();
}

} // namespace
