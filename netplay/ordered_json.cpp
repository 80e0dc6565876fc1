/*
 * Builds JSON text by appending members to one byte buffer, which stays without its closing brace
 * until text() adds it to a copy.
 */
#include "netplay/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray OrderedJson::valueText(const QJsonValue& value)
{
    // QJsonDocument takes only an array or object at the top, so the value is wrapped and the
    // outer brackets are cut off: 5 becomes [5], then 5.
    const QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray OrderedJson::arrayText(const QList<QByteArray>& elements)
{
    return '[' + elements.join(',') + ']';
}

OrderedJson& OrderedJson::add(const QString& key, const QJsonValue& value)
{
    return addRaw(key, valueText(value));
}

OrderedJson& OrderedJson::addRaw(const QString& key, const QByteArray& json)
{
    // A size of 1 means only the opening brace is there, so the first member gets no comma.
    if (m_body.size() > 1)
        m_body += ',';
    m_body += valueText(key) + ':' + json;
    return *this;
}
