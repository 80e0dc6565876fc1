#pragma once

#include "net/network_connection.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QSslSocket;

namespace vimo::net {

// One small HTTPS GET from a socket bound to a connection's IPv4 address and
// pinned to its interface: HTTP/1.0, verified certificate and name, a 200
// status, a head of at most 8192 bytes and a body of at most 64, one time
// limit. Emits finished exactly once after start; a failure gives an empty
// body and an English text.
class BoundHttpRequest : public QObject {
    Q_OBJECT
public:
    explicit BoundHttpRequest(QObject* parent = nullptr);
    ~BoundHttpRequest() override;

    void start(const QUrl& url, const NetworkConnection& connection, int timeoutMs);
    void cancel();

signals:
    void finished(const QByteArray& body, const QString& error);

private:
    bool socketStillBound() const;
    void onConnected();
    void onEncrypted();
    void onSocketError();
    void onDisconnected();
    void readAvailable();
    bool takeHead();
    void fail(const QString& error);
    void complete(const QByteArray& body, const QString& error);
    void releaseSocket();

    QSslSocket* m_socket = nullptr;
    qintptr m_boundDescriptor = -1;
    QHostAddress m_localAddress;
    QByteArray m_request;
    QTimer m_timer;
    QByteArray m_headerBuffer;
    QByteArray m_body;
    qint64 m_contentLength = -1;
    bool m_headersDone = false;
    bool m_started = false;
    bool m_finished = false;
    bool m_readScheduled = false;
};

} // namespace vimo::net
