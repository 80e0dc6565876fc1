#include "net/control_message.h"

#include "net/transport_frame.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace vimo::net {

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool readControlMessage(const QByteArray& payload, QJsonObject& message)
{
    if (payload.size() > kControlPayloadLimit)
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    message = document.object();
    return true;
}

QString messageType(const QJsonObject& message)
{
    return message.value(QStringLiteral("type")).toString();
}

int integerField(const QJsonObject& message, const QString& key, int fallback)
{
    const QJsonValue value = message.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < -2147483648.0 || number > 2147483647.0)
        return fallback;
    return int(number);
}

QString textField(const QJsonObject& message, const QString& key, int limit)
{
    QString text = message.value(key).toString();
    if (limit >= 0 && text.size() > limit)
        text.truncate(limit);
    return text;
}

QJsonObject controlMessage(const QString& type, const QJsonObject& fields)
{
    QJsonObject message = fields;
    message.insert(QStringLiteral("type"), type);
    return message;
}

} // namespace vimo::net
