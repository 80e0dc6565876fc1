/*
 * Serves HTTP on a free loopback port by gathering each socket's bytes until a request is whole,
 * recording it, passing it to the handler and writing the answer to the same connection, which
 * stays open for more requests. It all runs on signals in the server's own thread, so that
 * thread's event loop must turn for an answer to appear, and the records can be read there without
 * locks. The badge helpers are separate from the server: a handler can try badgeAnswer() first and
 * deal with other paths itself, and hitsOf() counts requests in the recorded list.
 */
#pragma once

// A small HTTP/1.1 server on the loopback interface for the transport
// tests: it records each request and answers it through a handler. With a
// certificate it speaks TLS (QSslServer).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

struct HttpExchange {
    QByteArray method;
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    // The comparison is exact and read() stores names in lower case, so ask for "content-length",
    // not "Content-Length". The first of several equal headers wins; a missing header and an empty
    // one both give an empty array.
    QByteArray header(const char* name) const
    {
        for (const auto& [key, value] : headers) {
            if (key == name)
                return value;
        }
        return {};
    }
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    QByteArray extraHeaders; // whole lines, each ending in "\r\n"
    bool stall = false;      // never answer

    static HttpAnswer reply(int status, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        HttpAnswer answer;
        answer.status = status;
        answer.body = body;
        answer.extraHeaders = extraHeaders;
        return answer;
    }
    static HttpAnswer stalled()
    {
        HttpAnswer answer;
        answer.stall = true;
        return answer;
    }
};

class LocalHttpServer : public QObject {
public:
    using Handler = std::function<HttpAnswer(const HttpExchange&)>;

    // Plain HTTP; with a key and certificate, HTTPS.
    explicit LocalHttpServer(Handler handler, const QSslKey& key = QSslKey(),
                             const QSslCertificate& certificate = QSslCertificate())
        : m_handler(std::move(handler))
    {
        if (!key.isNull()) {
            // Parented to this object, as the plain server is, so it is destroyed along with it.
            auto* const tls = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setPrivateKey(key);
            configuration.setLocalCertificate(certificate);
            // The server asks the client for no certificate; whether the client checks the
            // server's is up to the client.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(configuration);
            m_server = tls;
        } else {
            m_server = new QTcpServer(this);
        }
        // This signal comes when a socket is in the pending queue, for QSslServer after the
        // handshake. newConnection would come too early there, with nothing to fetch yet.
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { acceptAll(); });
        // Port 0 lets the system pick a free one, so servers running side by side do not clash;
        // port() tells which it is.
        m_server->listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server->serverPort(); }
    const QList<HttpExchange>& exchanges() const { return m_exchanges; }
    int connections() const { return m_connections; }

private:
    struct Connection {
        QByteArray buffer;
    };

    void acceptAll()
    {
        // Empties the queue, as several connections may be waiting. With TLS, only those whose
        // handshake succeeded get here and are counted.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            ++m_connections;
            auto state = std::make_shared<Connection>();
            // The lambda owns the buffer, so it lives as long as the signal connection and goes
            // away with the socket.
            QObject::connect(socket, &QIODevice::readyRead, this, [this, socket, state] { read(socket, *state); });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket, Connection& connection)
    {
        connection.buffer += socket->readAll();
        // One readyRead may bring part of a request or several at once. The loop takes out each
        // whole one and leaves the rest in the buffer for the next signal.
        for (;;) {
            const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            HttpExchange exchange;
            // Splitting at the line feed leaves a carriage return on the lines, which the
            // trimmed() calls below remove.
            const QList<QByteArray> lines = connection.buffer.first(end).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            // "GET /a?b=1 HTTP/1.1" gives "GET" and "/a?b=1", query included. value() yields an
            // empty array for a missing part instead of reading out of range.
            exchange.method = requestLine.value(0);
            exchange.path = requestLine.value(1);
            // A request without Content-Length counts as having no body.
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = lines[i].first(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                exchange.headers.append({name, value});
                if (name == "content-length")
                    length = value.toLongLong();
            }
            // With the headers ending at 100 and a body of 20, 124 bytes are needed, 4 of them the
            // blank line. Until then nothing is recorded, and the headers are parsed again when
            // more arrives.
            if (connection.buffer.size() < end + 4 + length)
                return;
            exchange.body = connection.buffer.mid(end + 4, length);
            connection.buffer.remove(0, end + 4 + length);
            // Recorded before the handler runs, so a handler sees its own request last in
            // exchanges(), and stalled requests are listed too.
            m_exchanges.append(exchange);
            const HttpAnswer answer = m_handler(exchange);
            // The socket stays open and silent, so the client has to end the wait itself. Later
            // requests on the connection are still read.
            if (answer.stall)
                continue;
            // The connection is not closed after an answer, so Content-Length is what tells the
            // client where the body ends. extraHeaders stands right before the blank line, which
            // is why its lines must bring their own endings.
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: "
                + QByteArray::number(answer.body.size()) + "\r\nContent-Type: application/json\r\n"
                + answer.extraHeaders + "\r\n";
            socket->write(reply);
            socket->write(answer.body);
        }
    }

    Handler m_handler;
    QTcpServer* m_server = nullptr;
    QList<HttpExchange> m_exchanges;
    int m_connections = 0;
};

// The badge images the local server serves by path: one-colour PNG and
// JPEG pictures, the 512 and 513 sizes, a corrupt file, a body over the
// 2 MiB limit, and the throttling answers 429 and 503. nullopt: not a
// badge path.
#include <QBuffer>
#include <QImage>

#include <optional>

inline QByteArray encodedImage(int width, int height, QRgb colour, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Opaque 0xAARRGGBB values: PNG badges are red and JPEG ones blue, so the colour shows which was
// decoded. JPEG is lossy, so blue may come back slightly changed.
inline constexpr QRgb kBadgeRed = 0xFFD03030;
inline constexpr QRgb kBadgeBlue = 0xFF3050D0;

inline std::optional<HttpAnswer> badgeAnswer(const QByteArray& path)
{
    // "/Badge/00101.png" gives "00101.png". The checks below go from special names to general
    // endings; with ".png" first, "513x1.png" or "stall1.png" would get the ordinary picture.
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (!path.startsWith("/Badge/"))
        return std::nullopt;
    if (name == "429.png")
        return HttpAnswer::reply(429, "slow down");
    if (name == "503.png")
        return HttpAnswer::reply(503, "busy");
    // A genuine 8-byte PNG signature followed by filler: it passes a look at the first bytes and
    // fails only when decoded.
    if (name == "corrupt.png")
        return HttpAnswer::reply(200, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));
    // A valid small picture with 2 MiB of zeros after it, so the body exceeds the limit by the
    // size of the picture. Its dimensions are fine; only the byte count is too large.
    if (name == "oversize.png")
        return HttpAnswer::reply(200, encodedImage(8, 8, kBadgeRed, "PNG") + QByteArray(2097152, '\0'));
    if (name == "512.png")
        return HttpAnswer::reply(200, encodedImage(512, 512, kBadgeRed, "PNG"));
    // One pixel over in width alone, and below in height alone, so each side's limit is tested
    // separately.
    if (name == "513x1.png")
        return HttpAnswer::reply(200, encodedImage(513, 1, kBadgeRed, "PNG"));
    if (name == "1x513.png")
        return HttpAnswer::reply(200, encodedImage(1, 513, kBadgeRed, "PNG"));
    // Matching by prefix lets a test have several stalled badges with different paths.
    if (name.startsWith("stall"))
        return HttpAnswer::stalled();
    if (name.endsWith(".jpg"))
        return HttpAnswer::reply(200, encodedImage(64, 64, kBadgeBlue, "JPEG"));
    if (name.endsWith(".png"))
        return HttpAnswer::reply(200, encodedImage(64, 64, kBadgeRed, "PNG"));
    return HttpAnswer::reply(404, "missing");
}

// How often path was asked for.
inline int hitsOf(const QList<HttpExchange>& exchanges, const QByteArray& path)
{
    int hits = 0;
    // Paths are compared whole, so one with a query is counted apart from the same path without
    // it.
    for (const HttpExchange& exchange : exchanges)
        hits += exchange.path == path ? 1 : 0;
    return hits;
}
