// The achievements window, the corner picker and the game view's cards,
// offscreen.

#include "achievements/achievement_model.h"
#include "achievements/achievement_position_picker.h"
#include "achievements/achievements_dialog.h"
#include "ui/achievement_chime.h"
#include "ui/symbol_delegate.h"
#include "video/game_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

namespace {

// Entries follow fixed patterns that the tests count on: with count 3 the ids are 100, 101, 102
// and the points 5, 10, 5. Tests change single fields afterwards and hand the same state over
// again.
AchievementsState stateWith(quint32 gameId, int count)
{
    AchievementsState state;
    state.enabled = true;
    state.loggedIn = true;
    state.userName = QStringLiteral("u");
    state.gameId = gameId;
    state.gameTitle = QStringLiteral("Toy");
    state.achievementCount = quint32(count);
    for (int i = 0; i < count; ++i) {
        AchievementEntry entry;
        entry.id = quint32(100 + i);
        entry.points = quint32(5 + (i % 2) * 5);
        entry.title = QStringLiteral("A%1").arg(i);
        // The game id is part of the URL, so entries of two games never share a badge.
        // AnotherGameResetsAndDropsBadges needs that to tell an old game's image from a new one.
        entry.badgeUrl = QStringLiteral("https://media.retroachievements.org/Badge/%1-%2.png").arg(gameId).arg(i);
        entry.lockedBadgeUrl = entry.badgeUrl + QStringLiteral("_lock");
        entry.rarity = 12.5;
        state.achievements.append(entry);
    }
    return state;
}

// Plain red stands out from the black background and the accent colour, which lets
// WholeCardAtEveryScale recognise the badge by a single pixel.
QImage picture()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own dialog and an
// empty request spy. The window is really shown because badge requests come from the rows on
// screen.
class WindowTest : public ::testing::Test {
protected:
    WindowTest()
    {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Looks a label up by its object name. The name must belong to an existing QLabel, because the
    // result is dereferenced directly.
    QString label(const char* name) const
    {
        return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    AchievementsDialog dialog;
    // Declared after the dialog on purpose: members are built in order, so the spy connects to a
    // finished dialog and goes away before it.
    QSignalSpy requests {&dialog, &AchievementsDialog::badgeRequested};
};

TEST_F(WindowTest, LinesAndCells)
{
    dialog.setState(AchievementsState());
    EXPECT_EQ(label("achievementsAccount"), QStringLiteral("Войдите в RetroAchievements в настройках."));
    EXPECT_EQ(label("achievementsGame"), QStringLiteral("Игра с достижениями не загружена."));
    AchievementsState state = stateWith(7, 3);
    // The totals are fields of their own beside the entries. The test keeps them in step by hand:
    // one entry unlocked below, worth 5 points.
    state.unlockedCount = 1;
    state.unlockedPoints = 5;
    state.statusMessage = QStringLiteral("<b>status</b>");
    state.achievements[0].unlockedSoftcore = true;
    state.achievements[2].type = 3;
    dialog.setState(state);
    EXPECT_EQ(label("achievementsAccount"), QStringLiteral("RetroAchievements: u · Softcore"));
    EXPECT_EQ(label("achievementsGame"), QStringLiteral("Toy · открыто 1 из 3 · 5 очков"));
    // text() returns the string as it was set, so this checks that the message reaches the label
    // neither escaped nor stripped.
    EXPECT_EQ(label("achievementsStatus"), QStringLiteral("<b>status</b>"));
    const AchievementModel& model = dialog.model();
    EXPECT_EQ(model.data(model.index(0, 5), Qt::DisplayRole).toString(), QStringLiteral("12.50%"));
    // In column 3 the symbol tells the lock state: row 0 was unlocked above and gives 4, row 1 was
    // left locked and gives 5.
    EXPECT_EQ(model.data(model.index(0, 3), UiSymbol::SymbolRole).toInt(), 4);
    EXPECT_EQ(model.data(model.index(1, 3), UiSymbol::SymbolRole).toInt(), 5);
    // Row 0 keeps the type it was created with and shows a dash, while type 3 in row 2 gets a
    // word.
    EXPECT_EQ(model.data(model.index(0, 7), Qt::DisplayRole).toString(), QStringLiteral("—"));
    EXPECT_EQ(model.data(model.index(2, 7), Qt::DisplayRole).toString(), QStringLiteral("Победа"));
    EXPECT_EQ(model.badgeUrlOf(0), state.achievements[0].badgeUrl) << "unlocked: the unlocked badge";
    EXPECT_EQ(model.badgeUrlOf(1), state.achievements[1].lockedBadgeUrl);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Softcore"));
}

// What a tool tip shows of its text: rich text when it looks like markup.
QString shownToolTip(const QString& tip)
{
    // Reading the text back reveals a misread tip: a raw "<b>Boss</b>" would be taken for markup
    // and return as "Boss". Only a tip that was escaped properly comes back equal to the server's
    // text.
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

TEST_F(WindowTest, ToolTipsShowServerTextAsItIs)
{
    AchievementsState state = stateWith(7, 3);
    state.achievements[0].title = QStringLiteral("<b>Boss</b>");
    // An image, an ampersand and a link would each vanish or change if the tip were rendered as
    // markup.
    state.achievements[0].description = QStringLiteral("<img src=\"https://x/y.png\"> & <a href=\"z\">go</a>");
    state.achievements[1].description = QStringLiteral("plain");
    dialog.setState(state);
    const AchievementModel& model = dialog.model();
    // Row 0 has markup in both fields and row 1 has none, so neither kind may come out altered.
    // HTML folds a bare newline into a space, so a rich tip also needs a real line break to match
    // the "\n" expected here.
    for (int row = 0; row < 2; ++row) {
        const AchievementEntry& entry = state.achievements[row];
        for (const int column : {0, 1, 5}) {
            EXPECT_EQ(shownToolTip(model.data(model.index(row, column), Qt::ToolTipRole).toString()),
                      entry.title + QLatin1Char('\n') + entry.description)
                << row << " " << column;
        }
    }
}

TEST_F(WindowTest, UpdatesInPlaceOnlyWhatChanged)
{
    AchievementsState state = stateWith(7, 5);
    dialog.setState(state);
    // Sorting by the column that the unlock will change makes the last position check meaningful:
    // a view that sorted again at once would move the row.
    dialog.table()->sortByColumn(3, Qt::AscendingOrder);
    // The spies start after the first setState, so they count only what the later updates emit.
    QSignalSpy changed(&dialog.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&dialog.model(), &QAbstractItemModel::modelReset);
    state.achievements[2].measuredProgress = QStringLiteral("3/10");
    dialog.setState(state);
    EXPECT_EQ(changed.size(), 0) << "progress alone changes no row";
    // The table's own model gives rows in the order shown, while dialog.model() gives them in the
    // order of the state. Title and position are compared in the former, the changed signal in the
    // latter.
    const QModelIndex before = dialog.table()->model()->index(0, 1);
    const QString firstRowTitle = dialog.table()->model()->data(before).toString();
    state.achievements[0].unlockedSoftcore = true;
    dialog.setState(state);
    ASSERT_EQ(changed.size(), 1);
    // One signal covers the whole row: its first index lies in row 0, the entry just unlocked, and
    // its last index in column 7.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().column(), 7);
    EXPECT_EQ(dialog.table()->model()->data(dialog.table()->model()->index(0, 1)).toString(), firstRowTitle)
        << "the unlocked row stays where it was while sorted";
    // A reset would make the view drop its selection and current row, so the same game with the
    // same entries has to go without one.
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(WindowTest, OnlyVisibleRowsAskOnceWhilePending)
{
    // 200 rows are far more than fit in the window, so a model that asked for each badge up front
    // would fail the limit of 30 below.
    dialog.setState(stateWith(7, 200));
    QTRY_VERIFY(requests.size() > 0);
    const qsizetype first = requests.size();
    EXPECT_LT(first, 30) << "only the rows on screen";
    // Jumping to the end brings rows into view whose badges nobody has asked for yet, so the count
    // has to grow.
    dialog.table()->verticalScrollBar()->setValue(dialog.table()->verticalScrollBar()->maximum());
    QTRY_VERIFY(requests.size() > first);
    const qsizetype afterScroll = requests.size();
    // Back at the top the same rows are painted again while their requests are still unanswered.
    // The wait gives that repaint time to happen, since the check is for something that must not
    // occur.
    dialog.table()->verticalScrollBar()->setValue(0);
    QTest::qWait(50);
    EXPECT_EQ(requests.size(), afterScroll) << "pending URLs are not asked again";

    // Answers one pending request with an image. Only a URL that was asked for is accepted, so the
    // image for "unasked.png" below leaves no trace.
    const QString url = requests.at(0).at(0).toString();
    dialog.setBadge(url, picture());
    EXPECT_TRUE(dialog.model().hasBadge(url));
    EXPECT_FALSE(dialog.model().data(dialog.model().index(0, 0), Qt::DecorationRole).isNull());
    dialog.setBadge(QStringLiteral("https://media.retroachievements.org/Badge/unasked.png"), picture());
    EXPECT_FALSE(dialog.model().hasBadge(QStringLiteral("https://media.retroachievements.org/Badge/unasked.png")));

    dialog.clearBadges();
    // Emptying the spy makes the count start from here. Setting the state again and scrolling both
    // cause repaints, which without the clearing would ask for badges once more.
    requests.clear();
    dialog.setState(stateWith(7, 200));
    dialog.table()->verticalScrollBar()->setValue(50);
    QTest::qWait(50);
    EXPECT_EQ(requests.size(), 0) << "none after the cache was cleared";
    EXPECT_FALSE(dialog.model().hasBadge(url));
}

TEST_F(WindowTest, AnotherGameResetsAndDropsBadges)
{
    dialog.setState(stateWith(7, 3));
    // All three rows fit on screen, so exactly three requests come, and two of them are still open
    // when the game changes.
    QTRY_VERIFY(requests.size() == 3);
    const QString url = requests.at(0).at(0).toString();
    dialog.setBadge(url, picture());
    ASSERT_TRUE(dialog.model().hasBadge(url));
    // Still game 7 but with four entries instead of three: badges hang on the game, not on the
    // list. The reset spy is created only afterwards, so it counts the switch to game 8 alone.
    dialog.setState(stateWith(7, 4));
    EXPECT_TRUE(dialog.model().hasBadge(url)) << "the same game with another list keeps its badges";
    QSignalSpy resets(&dialog.model(), &QAbstractItemModel::modelReset);
    dialog.setState(stateWith(8, 3));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_FALSE(dialog.model().hasBadge(url));
    // This URL was asked for under game 7 and never answered. The spy still has it, which lets the
    // test deliver its image after the switch.
    const QString late = requests.at(1).at(0).toString();
    dialog.setBadge(late, picture());
    EXPECT_FALSE(dialog.model().hasBadge(late)) << "a badge of the old game is ignored";
}

TEST_F(WindowTest, EqualPointsKeepTheSourceOrder)
{
    dialog.setState(stateWith(7, 6));
    // The points run 5, 10, 5, 10, 5, 10 for ids 100 to 105. Ascending order puts 100, 102, 104
    // before 101, 103, 105, and only a stable sort keeps each group in sequence.
    dialog.table()->sortByColumn(2, Qt::AscendingOrder);
    QAbstractItemModel* shown = dialog.table()->model();
    QList<quint32> ids;
    for (int row = 0; row < shown->rowCount(); ++row)
        ids.append(shown->data(shown->index(row, 0), Qt::UserRole).toUInt());
    EXPECT_EQ(ids, (QList<quint32> {100, 102, 104, 101, 103, 105}));
}

TEST(PositionPicker, ClampsAndAlwaysKeepsOneChecked)
{
    struct Case {
        int initial;
        int position;
    };
    // Positions run from 0 to 5: -1 is raised to 0, 9 is lowered to 5 and 4 stays as it is.
    for (const Case& c : {Case {-1, 0}, Case {9, 5}, Case {4, 4}}) {
        AchievementPositionPicker picker(c.initial, nullptr);
        EXPECT_EQ(picker.position(), c.position) << c.initial;
    }
    AchievementPositionPicker picker(0, nullptr);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    for (int id = 0; id < 6; ++id) {
        QAbstractButton* button = picker.buttons()->button(id);
        // The clicks hit the last and the first pixel of the cell, so its whole area has to react,
        // corners included. The second click lands on a cell that is already checked and must not
        // uncheck it.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 1, button->height() - 1));
        EXPECT_EQ(picker.position(), id);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(0, 0));
        EXPECT_EQ(picker.position(), id) << "clicking the checked cell keeps it";
        int checked = 0;
        // Counts the buttons' own states, since position() alone would not reveal a second checked
        // cell.
        for (QAbstractButton* each : picker.buttons()->buttons())
            checked += each->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
    }
}

TEST(AchievementCards, QueueBadgesAndSounds)
{
    GameView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy started(&view, &GameView::achievementPopupStarted);
    QSignalSpy asked(&view, &GameView::achievementBadgeRequested);
    view.showAchievementNotice(QStringLiteral("H"), QStringLiteral("   "), QString(), QStringLiteral("https://b/1"), true);
    EXPECT_TRUE(view.achievementPopups().isEmpty()) << "a blank title is dropped";
    // Of nine notices, T0 to T7 fill the queue and T8 is refused. Only T0 starts, with sound
    // because 0 is even, yet the badges of all eight are requested at once.
    for (int i = 0; i < 9; ++i)
        view.showAchievementNotice(QStringLiteral("H"), QStringLiteral("T%1").arg(i), QString(),
                                   QStringLiteral("https://b/%1").arg(i), i % 2 == 0);
    EXPECT_EQ(view.achievementPopups().size(), 8);
    EXPECT_EQ(asked.size(), 8) << "the ninth notice asks for nothing";
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started.at(0).at(0).toBool());

    // Index 1 is T1, waiting behind the card on show, so its image has to be stored before its
    // turn comes.
    view.setAchievementBadge(QStringLiteral("https://b/1"), picture());
    EXPECT_FALSE(view.achievementPopups().queue().at(1).badge.isNull()) << "kept until the card shows";
    view.showAchievementNotice(QStringLiteral("H"), QStringLiteral("long"), QString(),
                               QString(2049, QLatin1Char('u')), false);
    EXPECT_EQ(asked.size(), 8) << "the queue was full";
    // A full queue refuses a notice whatever its URL, so the length limit can be tested only after
    // emptying it. The URL below has 10 + 2049 = 2059 units: the card is still shown, but without
    // a badge address.
    view.clearAchievementPopups();
    view.showAchievementNotice(QStringLiteral("H"), QStringLiteral("long"), QString(),
                               QStringLiteral("https://b/") + QString(2049, QLatin1Char('u')), false);
    EXPECT_EQ(asked.size(), 8) << "a URL over 2048 units is asked for not at all";
    EXPECT_TRUE(view.achievementPopups().front().badgeUrl.isEmpty());
    EXPECT_FALSE(started.last().at(0).toBool());
}

TEST(AchievementCards, ChimeOnlyAtTheGamesOwnPace)
{
    AchievementChimeMoment normal;
    // The remaining fields keep their defaults. Checking that this moment does chime comes first,
    // since otherwise the refusals below would prove nothing.
    normal.cardWantsSound = normal.soundSetting = normal.gameRunning = true;
    EXPECT_TRUE(achievementChimeWanted(normal));
    const struct {
        bool AchievementChimeMoment::*field;
        bool value;
        const char* what;
    } silent[] = {
        {&AchievementChimeMoment::cardWantsSound, false, "a card without sound"},
        {&AchievementChimeMoment::soundSetting, false, "the unlock sound off"},
        {&AchievementChimeMoment::gameRunning, false, "no game running"},
        {&AchievementChimeMoment::paused, true, "paused"},
        {&AchievementChimeMoment::fastForward, true, "fast-forwarding"},
    };
    // Each case changes one field of the good moment through a member pointer, so every condition
    // has to silence the chime by itself.
    for (const auto& each : silent) {
        AchievementChimeMoment moment = normal;
        moment.*each.field = each.value;
        EXPECT_FALSE(achievementChimeWanted(moment)) << each.what;
    }
}

TEST(AchievementCards, TimingCornersAndWidths)
{
    AchievementPopups popups;
    ASSERT_TRUE(popups.enqueue(QStringLiteral("H"), QStringLiteral("T"), QString(), QString(), true));
    // The time is passed in rather than read from a clock, so the limit is tested without waiting:
    // 1000 + 4000 = 5000, and the card has expired at exactly that value.
    popups.start(1000);
    EXPECT_FALSE(popups.expired(4999));
    EXPECT_TRUE(popups.expired(5000)) << "4000 ms per card";
    // A corner out of range is refused and the earlier one stays.
    EXPECT_FALSE(popups.setCorner(7));
    EXPECT_EQ(popups.corner(), 0);
    EXPECT_TRUE(popups.setCorner(4));
    const QFont font;
    popups.layout(font, 1.0, 1.0, 100, 300, QImage());
    // A margin of 12 on both sides leaves 100 - 24 = 76. At full width left, centre and right all
    // put the card at x = 12, so the position check is really about the bottom edge.
    EXPECT_EQ(popups.cardWidth(), 76);
    EXPECT_EQ(popups.cardPosition(100, 300), QPoint(12, 300 - popups.cardHeight() - 12));
    // A width of 24 is used up by the two margins, so no card is laid out.
    popups.layout(font, 1.0, 1.0, 24, 300, QImage());
    EXPECT_FALSE(popups.hasCard());
    // At scale 2 the 2000 pixels are 1000 units. Less the margins that would allow 976, but the
    // card stops at 460.
    popups.layout(font, 2.0, 1.0, 2000, 1440, QImage());
    EXPECT_EQ(popups.cardWidth(), 460);
    EXPECT_EQ(popups.cardHeight(), 108) << "a one-line card is 84 + 24 high";
}

// The card as the game view draws it: the overlay layer scaled by s over a
// view of 920 × 620 pixels, corner 5 (bottom right).
QImage drawnCard(double scale, QRect& cardPixels)
{
    const QSize view(920, 620);
    AchievementPopups popups;
    popups.enqueue(QStringLiteral("Achievement unlocked"), QStringLiteral("Title"), QStringLiteral("Text"),
                   QString(), false);
    popups.setCorner(5);
    popups.layout(QFont(), scale, 1.0, view.width(), view.height(), picture());
    // The layout takes pixels, while paint() and cardPosition() take unscaled units. At scale 2.25
    // the view of 920 × 620 becomes 409 × 276 units after rounding.
    const int canvasWidth = int(std::lround(view.width() / scale));
    const int canvasHeight = int(std::lround(view.height() / scale));
    QImage image(view, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.scale(scale, scale);
    popups.paint(painter, canvasWidth, canvasHeight);
    painter.end();
    const QPoint at = popups.cardPosition(canvasWidth, canvasHeight);
    // Converts the card's units back to pixels and rounds outwards, so that partly covered edge
    // pixels count as part of the card.
    cardPixels = QRectF(at.x() * scale, at.y() * scale, popups.cardWidth() * scale, popups.cardHeight() * scale)
                     .toAlignedRect();
    return image;
}

bool isAccent(const QColor& colour)
{
    // The tolerance admits pixels blended by smoothing at uneven scales: red may lie between 79
    // and 173. Black, white and the pure red of the badge all fall outside.
    return std::abs(colour.red() - 0x7E) < 48 && std::abs(colour.green() - 0xE0) < 48
        && std::abs(colour.blue() - 0xE9) < 48;
}

// At every overlay scale, below 1 too, the card's border is drawn on all
// four sides and the badge box beside the text: nothing is cut off.
TEST(AchievementCards, WholeCardAtEveryScale)
{
    for (const double scale : {0.5, 620 / 720.0, 1.0, 1.5, 2.25}) {
        SCOPED_TRACE(scale);
        QRect card;
        const QImage image = drawnCard(scale, card);
        // An assertion, not an expectation, because the pixel reads below need coordinates inside
        // the image.
        ASSERT_TRUE(QRect(QPoint(), image.size()).contains(card));
        const auto accentIn = [&](const QRect& band) {
            int count = 0;
            // The bounds are inclusive because QRect's right() and bottom() name the last pixel
            // inside. The same convention explains the + 1 in the right and bottom bands.
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    count += isAccent(image.pixelColor(x, y)) ? 1 : 0;
            return count;
        };
        // The border lies within 4 units of the card's edge.
        const int edge = int(std::ceil(4 * scale)) + 1;
        const int middleY = card.center().y();
        const int middleX = card.center().x();
        // Each band is 5 pixels long at the middle of its side and as deep as the border may
        // reach: 3 pixels at scale 0.5, 10 at 2.25.
        EXPECT_GT(accentIn(QRect(card.left(), middleY - 2, edge, 5)), 0) << "left border";
        EXPECT_GT(accentIn(QRect(card.right() - edge + 1, middleY - 2, edge, 5)), 0) << "right border";
        EXPECT_GT(accentIn(QRect(middleX - 2, card.top(), 5, edge)), 0) << "top border";
        EXPECT_GT(accentIn(QRect(middleX - 2, card.bottom() - edge + 1, 5, edge)), 0) << "bottom border";
        // The badge (red) fills its box at 53 units from the card's left.
        const QColor badge = image.pixelColor(card.left() + int(53 * scale), middleY);
        EXPECT_GT(badge.red(), 200) << badge.name().toStdString();
        EXPECT_LT(badge.green(), 60) << badge.name().toStdString();
        // The margin right of the card is 12 units, about 6 pixels even at scale 0.5, so this
        // pixel still lies within the image.
        EXPECT_EQ(image.pixelColor(card.right() + 2, middleY), QColor(Qt::black)) << "nothing beyond the card";
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets and fonts need the application object, so it exists before any test runs. It also
    // takes Qt's own options out of the arguments before GoogleTest reads the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
