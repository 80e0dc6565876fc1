// The lobby window as the X server shows it: a host's lobby with three
// participants, judged by a root-window capture, which is saved as
// lobby-host-sample.png for a person to look at, and with nothing cut.
#include "netplay/netplay_lobby.h"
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

namespace {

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
    const bool shown = waitUntil([&] {
        screen = captureRootWindow();
        return !screen.isNull() && drawn(screen);
    }, 20000);
    ASSERT_FALSE(screen.isNull()) << "xwd captured the root window";

    saveTestScreen(screen.copy(lobby.frameGeometry()), QStringLiteral("lobby-host-sample.png"));
    EXPECT_TRUE(shown) << "the status line, a cell or a role selector stayed blank";
    // Every group whole: no squeezed game group, no cut name or button.
    const QStringList cuts = window_fit::cutsIn(lobby);
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    // The local row's ping is the dash, a guest's its milliseconds: both ink.
    EXPECT_GT(inkPixels(screen, cellOnScreen(*table, 1, 3)), inkPixels(screen, cellOnScreen(*table, 0, 3)));
}

} // namespace
