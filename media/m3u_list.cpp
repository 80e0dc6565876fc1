/*
 * Turns the text of a disc list into its entries in a single pass over the lines.
 */
#include "media/m3u_list.h"

#include <QString>

QStringList m3uListEntries(const QByteArray& text)
{
    QString decoded = QString::fromUtf8(text);
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    QStringList entries;
    for (const QString& line : decoded.split(QLatin1Char('\n'))) {
        QString entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')))
            continue;
        // The size test keeps a lone quote, which both starts and ends the entry, from being
        // stripped as a pair.
        if (entry.size() >= 2 && entry.startsWith(QLatin1Char('"')) && entry.endsWith(QLatin1Char('"')))
            entry = entry.mid(1, entry.size() - 2);
        entries.append(entry);
    }
    return entries;
}
