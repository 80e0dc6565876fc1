#include "session/emulation_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray EmulationSession::encodeNetworkCommand(const SessionCommand& command)
{
    QJsonObject object {
        {QStringLiteral("type"), command.kind},
        {QStringLiteral("value"), command.intArg},
    };
    if (command.kind == CommandKind::Cheats) {
        QJsonArray cheats;
        for (const CheatEntry& entry : command.cheats) {
            cheats.append(QJsonObject {
                {QStringLiteral("code"), entry.code},
                {QStringLiteral("description"), entry.description},
                {QStringLiteral("enabled"), entry.enabled},
            });
        }
        object.insert(QStringLiteral("cheats"), cheats);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
