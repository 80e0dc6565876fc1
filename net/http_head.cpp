/*
 * Checks the head of an HTTP answer line by line and takes one value from it, the length of the
 * body. The status line is tested first, then the header lines in order, and the first one that
 * breaks a rule ends the parse through refuse, which sets the error text and gives false.
 */
#include "net/http_head.h"

#include <QList>

namespace vimo::net {

namespace {

bool isOkStatus(const QByteArray& line)
{
    if (!line.startsWith("HTTP/1.0 ") && !line.startsWith("HTTP/1.1 "))
        return false;
    // In "HTTP/1.1 200" the version fills positions 0 to 7 and the code 9 to 11, so 12 characters
    // are the minimum.
    if (line.size() < 12 || line.mid(9, 3) != "200")
        return false;
    // Refuses a longer number such as "2000", while a reason text after a space may follow.
    return line.size() == 12 || line.at(12) == ' ';
}

bool readContentLength(const QByteArray& value, qint64& length)
{
    // Eighteen digits fit in a qint64, so the conversion below cannot overflow.
    if (value.isEmpty() || value.size() > 18)
        return false;
    // toLongLong would also take a sign or surrounding spaces, so digits are checked here.
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    const qint64 number = value.toLongLong(&ok, 10);
    if (!ok || number > kHttpBodyLimit)
        return false;
    length = number;
    return true;
}

bool refuse(QString& error, const char* text)
{
    error = QString::fromLatin1(text);
    return false;
}

} // namespace

bool parseHttpHead(QByteArrayView head, HttpHead& parsed, QString& error)
{
    parsed = HttpHead {};
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    if (head.isEmpty() || lines.isEmpty())
        return refuse(error, "Empty HTTPS response");
    if (!isOkStatus(lines.first().trimmed()))
        return refuse(error, "HTTPS lookup returned a non-200 response");
    for (qsizetype k = 1; k < lines.size(); ++k) {
        QByteArray line = lines[k];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.front() == ' ' || line.front() == '\t')
            return refuse(error, "Folded HTTP header rejected");
        const qsizetype colon = line.indexOf(':');
        // Zero means an empty name, -1 no colon at all.
        if (colon <= 0)
            return refuse(error, "Invalid HTTP header");
        const QByteArray name = line.first(colon).toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (name == "transfer-encoding" || name == "content-encoding")
            return refuse(error, "Encoded HTTPS response rejected");
        if (name == "content-length") {
            // The initial -1 doubles as the "not seen yet" mark: a second Content-Length is
            // refused even when it repeats the same value.
            if (parsed.contentLength >= 0 || !readContentLength(value, parsed.contentLength))
                return refuse(error, "Invalid HTTPS response length");
        }
    }
    return true;
}

} // namespace vimo::net
