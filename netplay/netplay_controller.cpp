#include "netplay/netplay_controller.h"

#include "netplay/peer_nickname.h"

#include <QHostInfo>
#include <QSettings>

NetplayController::NetplayController(QSettings* store)
    : settings(store)
{
}

QString NetplayController::nickname() const
{
    return PeerNickname::ownNickname(settings->value(QStringLiteral("netplay/nickname"), QHostInfo::localHostName()).toString());
}

void NetplayController::setNickname(const QString& nickname)
{
    settings->setValue(QStringLiteral("netplay/nickname"), PeerNickname::ownNickname(nickname));
}

QJsonArray NetplayController::banList() const
{
    return {};
}

void NetplayController::unban(const QString&)
{
}
