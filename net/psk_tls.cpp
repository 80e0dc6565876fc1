/*
 * Selects the TLS 1.2 pre-shared-key suites and prepares sockets to use them.
 * ensurePskTlsAvailable should run first, as it may switch Qt's back-end, and the list pskCiphers
 * filters normally comes from the active one. configurePskSocket applies the list it is given and
 * has to act before the handshake.
 */
#include "net/psk_tls.h"

#include "net/transport_frame.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslDiffieHellmanParameters>
#include <QSslSocket>

namespace vimo::net {

namespace {

// Returns a reference so that supportedCiphers reads, and the test setter replaces, one shared
// function; there is no lock around it.
std::function<QList<QSslCipher>()>& cipherSource()
{
    static std::function<QList<QSslCipher>()> source;
    return source;
}

QList<QSslCipher> supportedCiphers()
{
    return cipherSource() ? cipherSource()() : QSslConfiguration::supportedCiphers();
}

// RFC 7919's 2048-bit group, DER (Qt 6.4 loses a buffer when it reads PEM).
constexpr char kFfdhe2048[] =
    "MIIBCAKCAQEA//////////+t+FRYortKmq/cViAnPTzx2LnFg84tNpWp4TZBFGQz"
    "+8yTnc4kmz75fS/jY2MMddj2gbICrsRhetPfHtXV/WVhJDP1H18GbtCFY2VVPe0a"
    "87VXE15/V8k1mE8McODmi3fipona8+/och3xWKE2rec1MKzKT0g6eXq8CrGCsyT7"
    "YdEIqUuyyOP7uWrat2DX9GgdT0Kj3jlN9K5W7edjcrsZCwenyO4KbXCeAvzhzffi"
    "7MA0BM0oNC9hkXL+nOmFg/+OTxIy7vKBg8P+OxtMb61zO7X8vC7CIAXFjvGDfRaD"
    "ssbzSibBsu/6iGtCOGEoXJf//////////wIBAg==";

const QSslDiffieHellmanParameters& ffdhe2048()
{
    // Decoded once, on first use, and then shared by later accepted sockets.
    static const QSslDiffieHellmanParameters parameters =
        QSslDiffieHellmanParameters::fromEncoded(QByteArray::fromBase64(kFfdhe2048), QSsl::Der);
    return parameters;
}

} // namespace

QList<QSslCipher> pskCiphers()
{
    static const QStringList names {QStringLiteral("DHE-PSK-AES256-GCM-SHA384"),
                                    QStringLiteral("ECDHE-PSK-CHACHA20-POLY1305"),
                                    QStringLiteral("DHE-PSK-CHACHA20-POLY1305")};
    QList<QSslCipher> kept;
    for (const QSslCipher& cipher : supportedCiphers()) {
        // A matching name is not enough: an entry listed for another protocol version is dropped.
        if (cipher.protocol() == QSsl::TlsV1_2 && names.contains(cipher.name()))
            kept.append(cipher);
    }
    return kept;
}

bool ensurePskTlsAvailable(QString* error)
{
    const QString openSsl = QStringLiteral("openssl");
    bool available = QSslSocket::availableBackends().contains(openSsl, Qt::CaseSensitive);
    if (available && QSslSocket::activeBackend() != openSsl)
        available = QSslSocket::setActiveBackend(openSsl);
    // Runs after the switch because support and suites depend on the active back-end; the short
    // circuit skips these queries once a step has failed.
    available = available && QSslSocket::supportsSsl() && !pskCiphers().isEmpty();
    if (!available && error)
        *error = QStringLiteral("TLS with PSK ciphers is unavailable. Install the Qt OpenSSL TLS backend and OpenSSL runtime.");
    return available;
}

void setSupportedCiphersForTest(std::function<QList<QSslCipher>()> source)
{
    cipherSource() = std::move(source);
}

void configurePskSocket(QSslSocket& socket, bool accepted, const QList<QSslCipher>& ciphers)
{
    QSslConfiguration configuration = socket.sslConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2);
    configuration.setCiphers(ciphers);
    // These suites authenticate by the shared key and carry no certificate that could be verified.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (accepted)
        configuration.setDiffieHellmanParameters(ffdhe2048());
    socket.setSslConfiguration(configuration);
    // Bounds the unread data Qt holds for this socket, so a fast sender cannot grow the buffer
    // without end.
    socket.setReadBufferSize(FrameReader::kBufferLimit);
    socket.setProxy(QNetworkProxy::NoProxy);
}

} // namespace vimo::net
