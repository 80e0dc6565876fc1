#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"

#include <QJsonArray>

// The lobby opens the create and join dialogs: each call makes a new
// non-modal dialog whose request the lobby passes on as its own signal. An
// accepted dialog brings the lobby to the front only when its request left a
// session to show: a refused one (its reason already told) opens no empty
// lobby.
namespace {

void bringToFront(NetplayLobby* lobby)
{
    if (!lobby->state().value(QStringLiteral("active")).toBool())
        return;
    lobby->show();
    lobby->raise();
    lobby->activateWindow();
}

} // namespace

void NetplayLobby::openCreateDialog()
{
    auto* dialog = new NetplayCreateDialog(state().value(QStringLiteral("connections")).toArray(), this);
    connect(dialog, &NetplayCreateDialog::createRequested, this, &NetplayLobby::createRequested);
    connect(dialog, &QDialog::accepted, this, [this] { bringToFront(this); });
    dialog->show();
}

void NetplayLobby::openJoinDialog()
{
    auto* dialog = new NetplayJoinDialog(this);
    connect(dialog, &NetplayJoinDialog::joinRequested, this, &NetplayLobby::joinRequested);
    connect(dialog, &QDialog::accepted, this, [this] { bringToFront(this); });
    dialog->show();
}
