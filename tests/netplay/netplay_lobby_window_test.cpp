// The controller's lobby window on a hosted session with a real guest: what
// the window shows of it and the window's requests reaching the controller.
#include "tests/netplay/netplay_controller_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

using nettest::waitFor;

QString nameAt(const QTableWidget& table, int row)
{
    const QTableWidgetItem* item = table.item(row, 0);
    return item ? item->text() : QString();
}

TEST_F(ControllerFixture, TheLobbyWindowShowsTheHostedSessionAndItsRequestsReachTheController)
{
    host();
    NetplayLobby* lobby = controller->lobbyWindow();
    ASSERT_TRUE(lobby->isVisible()) << "hosting shows the lobby";
    auto* table = lobby->findChild<QTableWidget*>(QStringLiteral("netplayParticipants"));
    EXPECT_EQ(lobby->findChild<QLabel*>(QStringLiteral("netplayStatus"))->text(), QStringLiteral("Лобби создано."));

    vimo::net::NetTransport guest;
    nettest::SignalLog guestLog(guest);
    const quint64 guestId = joinRawGuest(guest, guestLog);
    ASSERT_NE(guestId, 0u);
    ASSERT_TRUE(waitFor([&] { return table->rowCount() == 2; }));
    EXPECT_EQ(nameAt(*table, 0), QStringLiteral("Host (хост) (вы)"));
    EXPECT_EQ(nameAt(*table, 1), QStringLiteral("Guest"));

    // The host gives the guest the second slot through its selector.
    auto* selector = qobject_cast<QComboBox*>(table->cellWidget(1, 1));
    ASSERT_NE(selector, nullptr);
    selector->setCurrentIndex(selector->findData(QStringLiteral("player2")));
    ASSERT_TRUE(waitFor([&] { return access->participant(guestId) && access->participant(guestId)->role == 2; }));
    ASSERT_TRUE(waitFor([&] {
        auto* shown = qobject_cast<QComboBox*>(table->cellWidget(1, 1));
        return shown && shown->currentData().toString() == QStringLiteral("player2");
    }));

    // Commands for the host only, from the check box.
    auto* commands = lobby->findChild<QCheckBox*>(QStringLiteral("netplayAllowCommands"));
    ASSERT_TRUE(commands->isChecked());
    commands->click();
    EXPECT_FALSE(access->allowCommands());
    EXPECT_FALSE(commands->isChecked());

    // Kicking the selected guest empties its row.
    table->selectRow(1);
    auto* kick = lobby->findChild<QPushButton*>(QStringLiteral("netplayKick"));
    ASSERT_TRUE(kick->isEnabled());
    kick->click();
    ASSERT_TRUE(waitFor([&] { return table->rowCount() == 1; }));
    EXPECT_FALSE(kick->isEnabled());

    // Leaving from the window ends the session; closing had only hidden it.
    lobby->close();
    EXPECT_TRUE(controller->isActive());
    controller->showLobby();
    lobby->findChild<QPushButton*>(QStringLiteral("netplayLeave"))->click();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(table->rowCount(), 0);
}

} // namespace
