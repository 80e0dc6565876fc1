#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// Compact JSON objects with their keys in the order they were added
// (QJsonObject sorts its keys).
class OrderedJson {
public:
    OrderedJson& add(const QString& key, const QJsonValue& value);
    // json is already compact JSON text.
    OrderedJson& addRaw(const QString& key, const QByteArray& json);
    QByteArray text() const { return m_body + '}'; }

    // value as compact JSON text.
    static QByteArray valueText(const QJsonValue& value);
    // A compact array of compact JSON texts.
    static QByteArray arrayText(const QList<QByteArray>& elements);

private:
    QByteArray m_body = "{";
};
