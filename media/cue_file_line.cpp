/*
 * Splits a CUE FILE line into name and type, telling other lines from malformed ones.
 */
#include "media/cue_file_line.h"

#include <QRegularExpression>

CueFileLine readCueFileLine(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral(R"re(^FILE\s+(?:"([^"]+)"|([^"\s]+))\s+(\S+)$)re"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = line.trimmed();
    CueFileLine read;
    if (!trimmed.startsWith(QLatin1String("FILE"), Qt::CaseInsensitive))
        return read;
    const QRegularExpressionMatch match = pattern.match(trimmed);
    // A name with spaces needs quotes: FILE "a b.bin" BINARY is read, the same line without them
    // is malformed.
    if (!match.hasMatch()) {
        read.kind = CueFileLine::Kind::Malformed;
        return read;
    }
    read.kind = CueFileLine::Kind::File;
    // The start of a group that took no part is -1, which means the name was unquoted.
    read.name = match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2);
    read.type = match.captured(3);
    return read;
}
