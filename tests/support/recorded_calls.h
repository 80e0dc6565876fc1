#pragma once

#include <QString>
#include <QStringList>

// The calls of one name among calls recorded as "name(arguments)", in order.
inline QStringList recordedCallsNamed(const QStringList& calls, const QString& name)
{
    QStringList named;
    for (const QString& call : calls) {
        if (call.startsWith(name + QLatin1Char('(')))
            named.append(call);
    }
    return named;
}
