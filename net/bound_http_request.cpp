#include "net/bound_http_request.h"

#include "net/http_head.h"

#include <QNetworkProxy>
#include <QSslSocket>

namespace vimo::net {

namespace {

constexpr qint64 kReadChunk = 8768;
constexpr qsizetype kHeadLimit = 8192;
constexpr qsizetype kUrlLimit = 2048;
constexpr int kLongestTimeoutMs = 30000;

bool isAcceptableUrl(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host(QUrl::FullyDecoded).isEmpty()
           && !url.hasFragment() && !url.authority(QUrl::FullyEncoded).contains(u'@')
           && url.toEncoded().size() <= kUrlLimit && url.port(443) >= 1 && url.port(443) <= 65535;
}

QByteArray requestTarget(const QUrl& url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return target;
}

// A target carries no raw space, control byte or non-ASCII byte.
bool isPlainTarget(const QByteArray& target)
{
    for (char c : target) {
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7F)
            return false;
    }
    return target.startsWith('/');
}

} // namespace

BoundHttpRequest::BoundHttpRequest(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { fail(QStringLiteral("Address lookup timed out")); });
}

BoundHttpRequest::~BoundHttpRequest()
{
    m_timer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void BoundHttpRequest::start(const QUrl& url, const NetworkConnection& connection, int timeoutMs)
{
    if (m_started)
        return;
    m_started = true;
    m_localAddress = QHostAddress(connection.ipv4);
    if (!isAcceptableUrl(url) || connection.id.isEmpty() || connection.interfaceIndex == 0
        || m_localAddress.protocol() != QAbstractSocket::IPv4Protocol || timeoutMs < 1 || timeoutMs > kLongestTimeoutMs)
        return fail(QStringLiteral("Invalid HTTPS lookup or selected interface"));
    const QByteArray target = requestTarget(url);
    const QString host = url.host(QUrl::FullyDecoded);
    const QByteArray hostField = QUrl::toAce(host);
    if (hostField.isEmpty() || target.size() > kUrlLimit || !isPlainTarget(target))
        return fail(QStringLiteral("Invalid HTTPS hostname or path"));
    m_request = "GET " + target + " HTTP/1.0\r\nHost: " + hostField;
    if (url.port(443) != 443)
        m_request += ':' + QByteArray::number(url.port(443));
    m_request += "\r\nAccept: text/plain\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";

    m_socket = new QSslSocket(this);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setPeerVerifyName(host);
    m_socket->setReadBufferSize(kReadChunk);
    connect(m_socket, &QSslSocket::connected, this, &BoundHttpRequest::onConnected);
    connect(m_socket, &QSslSocket::encrypted, this, &BoundHttpRequest::onEncrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &BoundHttpRequest::readAvailable);
    connect(m_socket, &QSslSocket::disconnected, this, &BoundHttpRequest::onDisconnected);
    connect(m_socket, &QSslSocket::errorOccurred, this, &BoundHttpRequest::onSocketError);
    connect(m_socket, &QSslSocket::sslErrors, this, [this] { fail(QStringLiteral("HTTPS certificate verification failed")); });
    if (!m_socket->bind(m_localAddress, 0))
        return fail(QStringLiteral("Cannot bind selected local IPv4"));
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor < 0)
        return fail(QStringLiteral("Cannot bind selected interface"));
    QString error;
    if (!bindSocketToConnection(descriptor, connection, &error))
        return fail(error);
    m_boundDescriptor = descriptor;
    m_timer.start(timeoutMs);
    m_socket->connectToHostEncrypted(host, quint16(url.port(443)), QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

void BoundHttpRequest::cancel()
{
    if (m_started && !m_finished)
        fail(QStringLiteral("Address lookup cancelled"));
}

bool BoundHttpRequest::socketStillBound() const
{
    return m_socket && m_socket->socketDescriptor() == m_boundDescriptor && m_socket->localAddress() == m_localAddress;
}

void BoundHttpRequest::onConnected()
{
    if (!m_finished && !socketStillBound())
        fail(QStringLiteral("Selected interface changed during connect"));
}

void BoundHttpRequest::onEncrypted()
{
    if (m_finished)
        return;
    if (!socketStillBound() || m_socket->write(m_request) != m_request.size())
        fail(QStringLiteral("Selected interface or HTTPS request failed"));
}

void BoundHttpRequest::onSocketError()
{
    if (m_finished || !m_socket || m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    fail(m_socket->errorString());
}

bool BoundHttpRequest::takeHead()
{
    const qsizetype end = m_headerBuffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_headerBuffer.size() > kHeadLimit)
            fail(QStringLiteral("HTTPS headers too large"));
        return !m_finished;
    }
    if (end > kHeadLimit - 4) {
        fail(QStringLiteral("HTTPS headers too large"));
        return false;
    }
    HttpHead head;
    QString error;
    if (!parseHttpHead(QByteArrayView(m_headerBuffer).first(end), head, error)) {
        fail(error);
        return false;
    }
    m_contentLength = head.contentLength;
    m_headersDone = true;
    m_body = m_headerBuffer.sliced(end + 4);
    m_headerBuffer.clear();
    return true;
}

void BoundHttpRequest::readAvailable()
{
    if (m_finished || !m_socket)
        return;
    const QByteArray chunk = m_socket->read(kReadChunk);
    if (chunk.isEmpty())
        return;
    if (m_headersDone) {
        m_body += chunk;
    } else {
        m_headerBuffer += chunk;
        if (!takeHead())
            return;
    }
    if (m_body.size() > kHttpBodyLimit || (m_contentLength >= 0 && m_body.size() > m_contentLength))
        return fail(QStringLiteral("HTTPS response body too large"));
    if (m_headersDone && m_contentLength >= 0 && m_body.size() == m_contentLength)
        return complete(m_body, QString());
    if (m_socket->bytesAvailable() > 0 && !m_readScheduled) {
        m_readScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_readScheduled = false;
            readAvailable();
        });
    }
}

void BoundHttpRequest::onDisconnected()
{
    readAvailable();
    if (m_finished)
        return;
    if (m_socket && m_socket->bytesAvailable() > 0)
        return fail(QStringLiteral("HTTPS response exceeds limits"));
    if (m_headersDone && (m_contentLength < 0 || m_contentLength == m_body.size()))
        return complete(m_body, QString());
    fail(QStringLiteral("Incomplete HTTPS response"));
}

void BoundHttpRequest::fail(const QString& error)
{
    complete(QByteArray(), error);
}

void BoundHttpRequest::releaseSocket()
{
    if (!m_socket)
        return;
    QSslSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void BoundHttpRequest::complete(const QByteArray& body, const QString& error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    releaseSocket();
    emit finished(error.isEmpty() ? body : QByteArray(), error);
}

} // namespace vimo::net
