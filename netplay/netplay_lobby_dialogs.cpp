#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"

#include <QJsonArray>

#include <utility>

// The lobby opens the create and join dialogs: each call makes a new
// non-modal dialog whose request the lobby passes on as its own signal. An
// accepted dialog brings the lobby to the front only when its request left a
// session to show: a refused one (its reason already told) opens no empty
// lobby, and the dialog the controller refused stays open with its reason.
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
    connect(dialog, &NetplayCreateDialog::createRequested, this,
            [this, dialog](quint16 port, const QString& address, const QString& password, const QString& connection) {
                const QPointer<QDialog> before = std::exchange(m_accepting, dialog);
                emit createRequested(port, address, password, connection);
                m_accepting = before;
            });
    connect(dialog, &QDialog::accepted, this, [this] { bringToFront(this); });
    dialog->show();
}

void NetplayLobby::openJoinDialog()
{
    makeJoinDialog();
}

NetplayJoinDialog* NetplayLobby::makeJoinDialog()
{
    auto* dialog = new NetplayJoinDialog(this);
    connect(dialog, &NetplayJoinDialog::joinRequested, this,
            [this, dialog](const QString& invite, const QString& password) {
                const QPointer<QDialog> before = std::exchange(m_accepting, dialog);
                emit joinRequested(invite, password);
                m_accepting = before;
            });
    connect(dialog, &QDialog::accepted, this, [this] { bringToFront(this); });
    dialog->show();
    return dialog;
}

void NetplayLobby::refuseCreate(const QString& reason, bool portAtFault)
{
    if (auto* dialog = qobject_cast<NetplayCreateDialog*>(m_accepting.data()))
        dialog->refuse(reason, portAtFault);
}

void NetplayLobby::refuseJoin(const QString& reason, const QString& invite, const QString& password)
{
    auto* dialog = qobject_cast<NetplayJoinDialog*>(m_accepting.data());
    if (!dialog) {
        dialog = makeJoinDialog();
        dialog->fill(invite, password);
    }
    dialog->refuse(reason);
}
