/*
 * Makes short-lived keys and certificates with the openssl command line, then answers HTTPS
 * requests with prepared replies from inside the peer network namespace. A test builds the
 * certificates first, checks that they were made, and passes them to the server with the name of
 * the one to present. The listening socket is opened during construction, while the namespace is
 * entered; accepting and answering then happen in Qt's event loop, so a test must keep that loop
 * turning. Each request is recorded before the script in force at that moment decides the reply.
 */
#pragma once

// A scriptable HTTPS server at 10.77.0.2 in the peer namespace, with a CA
// and certificates that openssl makes at test time. Only this test
// process's default TLS configuration trusts the CA.
#include "peer_namespace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace nettest {

// Keys and certificates in a temporary folder: ca, server (IP 10.77.0.2),
// other (IP 10.77.0.3), self (self-signed 10.77.0.2), stranger (10.77.0.2
// under a CA nobody trusts).
class TestCertificates {
public:
    // The steps are chained with &&, so the first failure skips the rest and leaves ok false. Both
    // CAs must come before issue(), which signs with their key files.
    TestCertificates()
    {
        const QString d = m_dir.path() + u'/';
        ok = run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", d + "ca.key",
                  "-out", d + "ca.pem", "-subj", "/CN=Test CA", "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE",
                  "-addext", "keyUsage=critical,keyCertSign"})
             && run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                     d + "stranger-ca.key", "-out", d + "stranger-ca.pem", "-subj", "/CN=Stranger CA", "-days", "2", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"})
             && issue("server", "10.77.0.2", "ca") && issue("other", "10.77.0.3", "ca") && issue("stranger", "10.77.0.2", "stranger-ca")
             && run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", d + "self.key",
                     "-out", d + "self.pem", "-subj", "/CN=10.77.0.2", "-days", "2", "-addext", "subjectAltName=IP:10.77.0.2"});
    }

    QSslCertificate certificate(const QString& name) const
    {
        // value(0) yields a null certificate when the file is missing or holds none, where
        // indexing would fail.
        return QSslCertificate::fromPath(m_dir.path() + u'/' + name + QStringLiteral(".pem")).value(0);
    }
    QSslKey key(const QString& name) const
    {
        QFile file(m_dir.path() + u'/' + name + QStringLiteral(".key"));
        file.open(QIODevice::ReadOnly);
        // The algorithm is not detected from the file, so it must match the "-newkey ec" used
        // above.
        return QSslKey(file.readAll(), QSsl::Ec);
    }
    // Changes a copy of the process-wide default and sets it back, so call it before creating the
    // sockets that should trust the CA.
    void trustCa() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(certificate(QStringLiteral("ca")));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    bool ok = false;

private:
    bool run(const QStringList& arguments)
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        // The exit code means something only after a normal exit, so both are checked. A run
        // longer than 30 seconds counts as failed.
        return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    }
    // Makes a key and a signing request, then has the named CA sign it. The address goes into an
    // extension file because clients match an IP against subjectAltName, and "x509 -req" does not
    // copy extensions from the request by default.
    bool issue(const QString& name, const QString& ip, const QString& ca)
    {
        const QString d = m_dir.path() + u'/';
        QFile extensions(d + name + QStringLiteral(".ext"));
        extensions.open(QIODevice::WriteOnly);
        extensions.write("subjectAltName=IP:" + ip.toLatin1() + "\n");
        extensions.close();
        return run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", d + name + ".key", "-out",
                    d + name + ".csr", "-subj", "/CN=" + ip})
               && run({"x509", "-req", "-in", d + name + ".csr", "-CA", d + ca + ".pem", "-CAkey", d + ca + ".key",
                       "-CAcreateserial", "-out", d + name + ".pem", "-days", "2", "-extfile", d + name + ".ext"});
    }

    QTemporaryDir m_dir;
};

// What the server does with one request.
struct HttpsScript {
    // The flags have an order in serve(): silent overrides everything, and endless overrides
    // closeAfter.
    QByteArray answer;        // written once the request head arrived
    bool closeAfter = true;   // close after the answer
    bool silent = false;      // never answer
    bool endless = false;     // then write body bytes without end
};

class PrivateHttpsServer : public QObject {
public:
    PrivateHttpsServer(const TestCertificates& certificates, const QString& certificate, quint16 port)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPrivateKey(certificates.key(certificate));
        configuration.setLocalCertificate(certificates.certificate(certificate));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        // Lives until the constructor returns, so the socket opened by listen() belongs to the
        // peer namespace.
        PeerNamespace inside;
        listening = inside.entered() && m_server.listen(QHostAddress(QStringLiteral("10.77.0.2")), port);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(static_cast<QSslSocket*>(socket));
        });
    }

    HttpsScript script;
    QList<QByteArray> requests;
    // Counts body bytes queued for sending, not bytes the client has read.
    qint64 endlessWritten = 0;
    bool listening = false;

private:
    void serve(QSslSocket* socket)
    {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // A head may arrive in pieces; the shared buffer keeps them until the blank line that
            // ends it.
            if (!buffer->contains("\r\n\r\n") || buffer->isEmpty())
                return;
            requests << *buffer;
            buffer->clear();
            if (script.silent)
                return;
            socket->write(script.answer);
            if (script.endless) {
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [this, socket] {
                    // Adds 16384 bytes only below 65536 queued, so a slow reader leaves at most
                    // 65535 + 16384 = 81919 bytes waiting after such a write.
                    if (socket->bytesToWrite() < 65536) {
                        socket->write(QByteArray(16384, 'e'));
                        endlessWritten += 16384;
                    }
                });
                timer->start(1);
            } else if (script.closeAfter) {
                // Closes only after the pending answer has been written.
                socket->disconnectFromHost();
            }
        });
    }

    QSslServer m_server;
};

} // namespace nettest
