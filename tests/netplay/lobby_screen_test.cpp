// The lobby window as the X server shows it: a host's lobby with three
// participants and a guest's with the longest nicknames, judged by
// root-window captures, which are saved for a person to look at, and with
// nothing cut.
#include "netplay/netplay_lobby.h"
#include "tests/netplay/lobby_name_cells.h"
#include "tests/netplay/lobby_states.h"
#include "tests/support/root_capture.h"
#include "tests/support/screen_ink.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_fit.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Captures the root window until drawn(screen) holds, for up to 20 s;
// whether it came to hold. screen keeps the last capture.
template <typename Drawn>
bool captureOnceDrawn(QImage& screen, const Drawn& drawn)
{
    return waitUntil([&] {
        screen = captureRootWindow();
        return !screen.isNull() && drawn(screen);
    }, 20000);
}

using namespace lobby_states;

TEST(LobbyScreen, HostLobbyWithThreeParticipantsIsDrawn)
{
    NetplayLobby lobby;
    lobby.setInvitationSource(&invitation);
    lobby.move(40, 30);
    lobby.setState(hostWithThreeParticipants());
    lobby.setQuality(hostQuality());
    lobby.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lobby));
    const auto* table = lobby.findChild<QTableWidget*>(QStringLiteral("netplayParticipants"));
    const auto* status = lobby.findChild<QLabel*>(QStringLiteral("netplayStatus"));
    ASSERT_EQ(table->rowCount(), 3);

    // Drawn once every name, role and ping cell and the status line carry ink.
    const auto drawn = [&](const QImage& screen) {
        if (inkPixels(screen, onScreen(*status, status->rect())) <= 10)
            return false;
        for (int row = 0; row < 3; ++row) {
            for (int column : {0, 2, 3}) {
                if (inkPixels(screen, cellOnScreen(*table, row, column)) <= 10)
                    return false;
            }
            const QWidget* selector = table->cellWidget(row, 1);
            if (!selector || inkPixels(screen, onScreen(*selector, selector->rect())) <= 10)
                return false;
        }
        return true;
    };
    QImage screen;
    const bool shown = captureOnceDrawn(screen, drawn);
    ASSERT_FALSE(screen.isNull()) << "xwd captured the root window";

    saveTestScreen(screen.copy(lobby.frameGeometry()), QStringLiteral("lobby-host-sample.png"));
    EXPECT_TRUE(shown) << "the status line, a cell or a role selector stayed blank";
    // Every group whole: no squeezed game group, no cut name or button.
    const QStringList cuts = window_fit::cutsIn(lobby);
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    // The local row's ping is the dash, a guest's its milliseconds: both ink.
    EXPECT_GT(inkPixels(screen, cellOnScreen(*table, 1, 3)), inkPixels(screen, cellOnScreen(*table, 0, 3)));
}

// The guest's side with the longest nicknames, saved as
// lobby-guest-sample.png: every name cell carries ink up to where its
// painted text ends and none after it, the markers end each painted name
// whole, and a name cut short is whole in its tool tip.
TEST(LobbyScreen, GuestLobbyWithTheLongestNicknamesShowsEveryMarker)
{
    NetplayLobby lobby;
    lobby.move(40, 30);
    lobby.setState(guestWithTheLongestNicknames());
    lobby.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lobby));
    const auto* table = lobby.findChild<QTableWidget*>(QStringLiteral("netplayParticipants"));
    ASSERT_EQ(table->rowCount(), 3);

    QList<QRect> drawnParts;
    QList<QRect> blankParts;
    for (int row = 0; row < 3; ++row) {
        const lobby_name_cells::PaintedName name = lobby_name_cells::paintedName(*table, row);
        const QRect cell = table->visualItemRect(table->item(row, 0));
        const int left = int(std::floor(name.left));
        const int right = int(std::ceil(name.right));
        drawnParts.append(onScreen(*table->viewport(), QRect(QPoint(left, cell.top()), QPoint(right, cell.bottom()))));
        blankParts.append(onScreen(*table->viewport(), QRect(QPoint(right + 2, cell.top()), QPoint(cell.right() - 1, cell.bottom()))));
    }
    const auto drawn = [&](const QImage& screen) {
        return std::all_of(drawnParts.begin(), drawnParts.end(), [&](const QRect& part) { return inkPixels(screen, part) > 10; });
    };
    QImage screen;
    const bool shown = captureOnceDrawn(screen, drawn);
    ASSERT_FALSE(screen.isNull()) << "xwd captured the root window";
    saveTestScreen(screen.copy(lobby.frameGeometry()), QStringLiteral("lobby-guest-sample.png"));
    EXPECT_TRUE(shown) << "a name cell stayed blank";
    for (int row = 0; row < 3; ++row) {
        if (blankParts[row].width() > 0) {
            EXPECT_EQ(inkPixels(screen, blankParts[row], 60, commonestColour(screen, blankParts[row])), 0) << "row " << row;
        }
    }

    const QStringList names = lobby_name_cells::namesCut(*table);
    EXPECT_TRUE(names.isEmpty()) << names.join(u'\n').toStdString();
    window_fit::Allowances nicknames;
    nicknames.elidingColumns.append({QStringLiteral("netplayParticipants"), 0});
    const QStringList cuts = window_fit::cutsIn(lobby, nicknames);
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    const QString markers[] = {QStringLiteral(" (хост)"), QStringLiteral(" (вы)"), QString()};
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(lobby_name_cells::paintedName(*table, row).text.endsWith(markers[row])) << row;
        EXPECT_TRUE(table->item(row, 0)->toolTip().contains(table->item(row, 0)->text())) << row;
    }
}

} // namespace
