#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vimo::net {

constexpr int kProtocolVersion = 6;

// The compact JSON text of a control message.
QByteArray compactJson(const QJsonObject& object);

// The control payload as an object; false when it is over 16384 bytes or not
// a JSON object.
bool readControlMessage(const QByteArray& payload, QJsonObject& message);

QString messageType(const QJsonObject& message);
// An integer field, or fallback when it is missing or not a whole number.
int integerField(const QJsonObject& message, const QString& key, int fallback);
// A string field cut to at most limit UTF-16 units.
QString textField(const QJsonObject& message, const QString& key, int limit = -1);

QJsonObject controlMessage(const QString& type, const QJsonObject& fields = {});

} // namespace vimo::net
