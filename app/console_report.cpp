/*
 * Folds a message of several lines into one and writes it to standard error as UTF-8, flushed at
 * once.
 */
#include "app/console_report.h"

#include <QRegularExpression>

#include <cstdio>

QString asOneLine(const QString& text)
{
    // The blanks matched on both sides include line breaks, so a run of empty lines is one
    // separator.
    static const QRegularExpression lineBreak(QStringLiteral(R"(\s*[\r\n\x{2028}\x{2029}]\s*)"));
    const QStringList lines = text.trimmed().split(lineBreak, Qt::SkipEmptyParts);
    QString line;
    for (const QString& part : lines) {
        // Example: "Error:\nfirst\nsecond" becomes "Error: first; second".
        if (!line.isEmpty())
            line += line.endsWith(QLatin1Char(':')) ? QStringLiteral(" ") : QStringLiteral("; ");
        line += part;
    }
    return line;
}

void writeConsoleReport(const QString& text)
{
    const QByteArray line = asOneLine(text).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
