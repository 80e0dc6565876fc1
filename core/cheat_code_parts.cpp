/*
 * Flattens the enabled cheats into one list of parts, comparing them after conversion, so codes
 * such as "A+B" and "B+C" yield A, B, C.
 */
#include "core/cheat_code_parts.h"

#include <QStringList>

QList<QByteArray> cheatCodeParts(const CheatList& cheats)
{
    QList<QByteArray> parts;
    for (const CheatEntry& entry : cheats) {
        if (!entry.enabled)
            continue;
        const QStringList codeParts = entry.code.split(QLatin1Char('+'));
        for (const QString& part : codeParts) {
            const QByteArray bytes = part.toLatin1();
            if (!parts.contains(bytes))
                parts.append(bytes);
        }
    }
    return parts;
}
