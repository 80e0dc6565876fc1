#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

// The two bits of a byte of a source in an exported coverage file; 0 for a
// source or byte the file does not hold.
inline int exportedCoverageCell(const QByteArray& file, quint32 sourceId, quint32 offset)
{
    if (file.size() < 12)
        return 0;
    const quint32 length = qFromLittleEndian<quint32>(file.constData() + 8);
    const QJsonObject root = QJsonDocument::fromJson(file.mid(12, length)).object();
    const QByteArray cells = file.mid(12 + qsizetype(length));
    for (const QJsonValue& value : root.value(QStringLiteral("sources")).toArray()) {
        const QJsonObject source = value.toObject();
        if (source.value(QStringLiteral("id")).toInteger() != sourceId)
            continue;
        const qint64 at = source.value(QStringLiteral("packedOffset")).toInteger() + offset / 4;
        return at < cells.size() ? (quint8(cells.at(at)) >> (offset % 4 * 2)) & 3 : 0;
    }
    return 0;
}
