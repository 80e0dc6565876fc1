#pragma once

// A peer written for the tests: it speaks PSK TLS and raw frames with whatever
// identity, key, suites and protocol a test gives it, as a client of a
// transport (HostilePeer) or as a host a transport joins (HostileHost), and
// can run the identity handshake by hand.
#include "net/control_message.h"
#include "net/host_key_binding.h"
#include "net/identity_key.h"
#include "net/psk_tls.h"
#include "net/session_secret.h"
#include "net/transport_frame.h"
#include "transport_harness.h"

#include <QJsonObject>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslDiffieHellmanParameters>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>

#include <memory>

namespace nettest {

struct TlsChoice {
    QByteArray identity = plainPskIdentity();
    QByteArray key;
    QList<QSslCipher> ciphers = pskCiphers();
    QSsl::SslProtocol protocol = QSsl::TlsV1_2;
    // What a bound identity's proofs are bound to; empty for the plain one.
    QByteArray clientKey;
    QByteArray hostKey;
};

// The frames and control messages one socket received.
class FrameSink {
public:
    void take(QSslSocket& socket)
    {
        while (socket.bytesAvailable() > 0) {
            if (!reader.append(socket.read(65536)))
                return;
            InboundFrame frame;
            QString reason;
            while (reader.next(true, 0, frame, reason) == FrameReader::Step::Frame) {
                QJsonObject message;
                if (frame.kind == 0 && readControlMessage(frame.payload, message))
                    controls << message;
                else
                    binaries << frame;
            }
        }
    }

    QJsonObject control(const QString& type) const
    {
        for (const QJsonObject& message : controls) {
            if (messageType(message) == type)
                return message;
        }
        return {};
    }
    bool hasControl(const QString& type) const { return !control(type).isEmpty(); }

    FrameReader reader {0};
    QList<QJsonObject> controls;
    QList<InboundFrame> binaries;
};

inline void sendFrameOn(QSslSocket& socket, quint8 kind, const QByteArray& payload)
{
    socket.write(encodeFrame(kind, payload));
}

inline void sendControlOn(QSslSocket& socket, const QJsonObject& message)
{
    sendFrameOn(socket, 0, compactJson(message));
}

class HostilePeer : public QObject {
public:
    explicit HostilePeer(TlsChoice tls)
        : m_tls(std::move(tls))
    {
        QSslConfiguration configuration = socket.sslConfiguration();
        configuration.setProtocol(m_tls.protocol);
        configuration.setCiphers(m_tls.ciphers);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.setSslConfiguration(configuration);
        socket.setProxy(QNetworkProxy::NoProxy);
        connect(&socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
                [this](QSslPreSharedKeyAuthenticator* authenticator) {
                    authenticator->setIdentity(m_tls.identity);
                    authenticator->setPreSharedKey(m_tls.key);
                });
        connect(&socket, &QIODevice::readyRead, this, [this] { sink.take(socket); });
        connect(&socket, &QAbstractSocket::disconnected, this, [this] { closed = true; });
        connect(&socket, &QAbstractSocket::errorOccurred, this, [this] {
            sink.take(socket);
            failed = true;
        });
    }

    // The plain identity with the secret.
    static TlsChoice plain(const SecretBytes& secret)
    {
        TlsChoice tls;
        tls.key = secret.view().toByteArray();
        return tls;
    }

    // The bound identity for the host key, with a pair of its own.
    static TlsChoice bound(const SecretBytes& secret, const QByteArray& hostKey, X25519Pair& pair)
    {
        makeX25519Pair(pair);
        TlsChoice tls;
        tls.identity = boundPskIdentity(pair.publicKey);
        tls.key = deriveBoundPsk(secret, pair.privateKey, hostKey, pair.publicKey, hostKey).view().toByteArray();
        tls.clientKey = pair.publicKey;
        tls.hostKey = hostKey;
        return tls;
    }
    static TlsChoice bound(const SecretBytes& secret, const QByteArray& hostKey)
    {
        X25519Pair pair;
        return bound(secret, hostKey, pair);
    }

    void connectTo(quint16 port, const QString& source = QString())
    {
        if (!source.isEmpty())
            socket.bind(QHostAddress(source));
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    bool waitEncrypted() { return waitFor([this] { return socket.isEncrypted() || closed || failed; }) && socket.isEncrypted(); }
    bool waitClosed(int timeoutMs = 20000)
    {
        return waitFor([this] { return closed || socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    bool waitControl(const QString& type, int timeoutMs = 20000)
    {
        return waitFor([&] { return sink.hasControl(type); }, timeoutMs);
    }

    void sendFrame(quint8 kind, const QByteArray& payload) { sendFrameOn(socket, kind, payload); }
    void sendControl(const QJsonObject& message) { sendControlOn(socket, message); }

    QJsonObject hello(const SecretBytes& seed, const QString& nickname, const QString& password = {}) const
    {
        return controlMessage(QStringLiteral("hello"), {{QStringLiteral("protocol"), 6},
                                                        {QStringLiteral("nickname"), nickname},
                                                        {QStringLiteral("publicKey"), toBase64Url(publicKeyFromSeed(seed))},
                                                        {QStringLiteral("password"), password}});
    }

    // The signature of the last challenge as seed's proof, bound to the
    // client key and host key when they are given.
    QJsonObject proof(const SecretBytes& seed, const QByteArray& clientKey = {}, const QByteArray& hostKey = {}) const
    {
        const QByteArray nonce = fromBase64Url(sink.control(QStringLiteral("challenge")).value(QStringLiteral("nonce")).toString());
        const QByteArray message = identityProofMessage(nonce, clientKey, hostKey);
        return controlMessage(QStringLiteral("proof"),
                              {{QStringLiteral("signature"), toBase64Url(signIdentityProof(seed, message))}});
    }

    // The proof of the last challenge bound as this peer's identity is.
    QJsonObject boundProof(const SecretBytes& seed) const { return proof(seed, m_tls.clientKey, m_tls.hostKey); }

    // The whole handshake, with proofs bound as the identity is; true on a welcome.
    bool join(const SecretBytes& seed, const QString& nickname, const QString& password = {})
    {
        if (!waitEncrypted())
            return false;
        sendControl(hello(seed, nickname, password));
        if (!waitControl(QStringLiteral("challenge")))
            return false;
        sendControl(boundProof(seed));
        return waitControl(QStringLiteral("welcome"));
    }

    QSslSocket socket;
    FrameSink sink;
    bool closed = false;
    bool failed = false;

private:
    TlsChoice m_tls;
};

// A host that a transport joins: one accepted socket with the PSK answer the
// test chooses.
class HostileHost : public QObject {
public:
    explicit HostileHost(QByteArray key, QList<QSslCipher> ciphers = pskCiphers())
        : m_key(std::move(key))
        , m_ciphers(std::move(ciphers))
    {
        server.onConnection = [this](qintptr descriptor) { adopt(descriptor); };
        server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return server.serverPort(); }
    bool waitEncrypted()
    {
        return waitFor([this] { return socket && (socket->isEncrypted() || failed); }) && socket->isEncrypted();
    }
    bool waitControl(const QString& type) { return waitFor([&] { return sink.hasControl(type); }); }
    void sendControl(const QJsonObject& message) { sendControlOn(*socket, message); }

    class Server : public QTcpServer {
    public:
        std::function<void(qintptr)> onConnection;

    protected:
        void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
    };

    Server server;
    std::unique_ptr<QSslSocket> socket;
    FrameSink sink;
    QByteArray offeredIdentity;
    bool failed = false;

private:
    void adopt(qintptr descriptor)
    {
        socket = std::make_unique<QSslSocket>();
        socket->setSocketDescriptor(descriptor);
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setProtocol(QSsl::TlsV1_2);
        configuration.setCiphers(m_ciphers);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        static const QSslDiffieHellmanParameters group = QSslDiffieHellmanParameters::fromEncoded(ffdhe(), QSsl::Der);
        configuration.setDiffieHellmanParameters(group);
        socket->setSslConfiguration(configuration);
        connect(socket.get(), &QSslSocket::preSharedKeyAuthenticationRequired, this,
                [this](QSslPreSharedKeyAuthenticator* authenticator) {
                    offeredIdentity = authenticator->identity();
                    authenticator->setPreSharedKey(m_key);
                });
        connect(socket.get(), &QIODevice::readyRead, this, [this] { sink.take(*socket); });
        connect(socket.get(), &QAbstractSocket::errorOccurred, this, [this] { failed = true; });
        socket->startServerEncryption();
    }

    static QByteArray ffdhe()
    {
        return QByteArray::fromBase64(
            "MIIBCAKCAQEA//////////+t+FRYortKmq/cViAnPTzx2LnFg84tNpWp4TZBFGQz"
            "+8yTnc4kmz75fS/jY2MMddj2gbICrsRhetPfHtXV/WVhJDP1H18GbtCFY2VVPe0a"
            "87VXE15/V8k1mE8McODmi3fipona8+/och3xWKE2rec1MKzKT0g6eXq8CrGCsyT7"
            "YdEIqUuyyOP7uWrat2DX9GgdT0Kj3jlN9K5W7edjcrsZCwenyO4KbXCeAvzhzffi"
            "7MA0BM0oNC9hkXL+nOmFg/+OTxIy7vKBg8P+OxtMb61zO7X8vC7CIAXFjvGDfRaD"
            "ssbzSibBsu/6iGtCOGEoXJf//////////wIBAg==");
    }

    QByteArray m_key;
    QList<QSslCipher> m_ciphers;
};

} // namespace nettest
