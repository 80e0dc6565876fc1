#include "netplay/netplay_controller.h"

#include <QHostInfo>
#include <QSettings>

namespace {

QString cleanNickname(const QString& text)
{
    return text.trimmed().left(NetplayController::maxNicknameLength).trimmed();
}

} // namespace

NetplayController::NetplayController(QSettings* store)
    : settings(store)
{
}

QString NetplayController::nickname() const
{
    return cleanNickname(settings->value(QStringLiteral("netplay/nickname"), QHostInfo::localHostName()).toString());
}

void NetplayController::setNickname(const QString& nickname)
{
    settings->setValue(QStringLiteral("netplay/nickname"), cleanNickname(nickname));
}

QJsonArray NetplayController::banList() const
{
    return {};
}

void NetplayController::unban(const QString&)
{
}
