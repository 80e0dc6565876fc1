/*
 * Turns the bytes of a label file into entries in one pass that ends at the first faulty line.
 * parse checks the size, decodes the whole text and hands each line with content to readLine,
 * which splits it by pattern. Repeated addresses are all kept, in file order.
 */
#include "debug/debug_label_file.h"

#include "debug/debug_hex_address.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace DebugLabelFile {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// Address, name, and an optional comment after '#' or ';'.
const QRegularExpression& linePattern()
{
    // "7E0010 Lives ; count" gives 7E0010, "Lives" and "count". Without a marker a second word
    // after the name fails the match.
    static const QRegularExpression pattern(
        QStringLiteral("^([^\\s]+)\\s+([^\\s#;]+)(?:\\s*[#;]\\s*(.*))?$"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

bool decodeUtf8(const QByteArray& bytes, QString& text)
{
    const QByteArray body = bytes.startsWith(kByteOrderMark) ? bytes.mid(kByteOrderMark.size()) : bytes;
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    text = decoder.decode(body);
    return !decoder.hasError();
}

bool readLine(QStringView line, quint32 addressMask, Entry& entry)
{
    const QRegularExpressionMatch match = linePattern().match(line);
    if (!match.hasMatch() || !parseDebugHexAddress(match.captured(1), addressMask, entry.address))
        return false;
    entry.label = match.captured(2);
    // Captured but empty differs from absent: "10 Lives ;" sets an empty comment, "10 Lives" sets
    // none.
    entry.setsComment = match.hasCaptured(3);
    entry.comment = match.captured(3);
    // Too long a text makes the line bad; it is not cut.
    return entry.label.size() <= kMaxLabelUnits && entry.comment.size() <= kMaxCommentUnits;
}

} // namespace

Parse parse(const QByteArray& bytes, quint32 addressMask)
{
    Parse result;
    if (bytes.size() > kMaxBytes) {
        result.status = Parse::TooLarge;
        return result;
    }
    QString text;
    if (!decodeUtf8(bytes, text)) {
        result.status = Parse::NotUtf8;
        return result;
    }
    int lineNumber = 0;
    for (QStringView part : QStringView(text).split(u'\n')) {
        // Skipped lines count too, so badLine is the line's number in the file.
        ++lineNumber;
        // Also removes the carriage return of a CRLF ending.
        const QStringView line = part.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        Entry entry;
        entry.lineNumber = lineNumber;
        if (!readLine(line, addressMask, entry)) {
            result.status = Parse::BadLine;
            result.badLine = lineNumber;
            return result;
        }
        result.entries.append(entry);
    }
    return result;
}

} // namespace DebugLabelFile
