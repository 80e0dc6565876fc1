#pragma once

// A release site on the loopback interface for the update tests: the
// "latest" redirect, update.json signed with a test key, its signature and
// the archive, each answer replaceable by path.

#include "achievements/local_http_server.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <memory>

// A throw-away Ed25519 key.
class TestSigningKey {
public:
    TestSigningKey()
    {
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        m_key.reset(key);
    }

    QByteArray publicKey() const
    {
        QByteArray bytes(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(bytes.data()), &length);
        return bytes;
    }
    QString publicKeyHex() const { return QString::fromLatin1(publicKey().toHex()); }

    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    struct Free {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> m_key;
};

// The repository path the build names by default.
inline constexpr char kTestRepository[] = "vimo-corvisio/vimo-corvisio";

inline QString testAssetName(const QString& version)
{
    return QStringLiteral("VimoCorvisio-%1-linux-x86_64.tar.gz").arg(version);
}

// The release of tag with one asset for the archive, as update.json holds it.
inline QJsonObject releaseObject(const QString& root, const QString& tag, const QByteArray& archive)
{
    const QString version = tag.mid(1);
    const QString url = root + QLatin1String(kTestRepository) + QStringLiteral("/releases/download/") + tag
        + QLatin1Char('/') + testAssetName(version);
    QJsonObject asset {{QStringLiteral("name"), testAssetName(version)},
                       {QStringLiteral("state"), QStringLiteral("uploaded")},
                       {QStringLiteral("size"), double(archive.size())},
                       {QStringLiteral("digest"),
                        QStringLiteral("sha256:")
                            + QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex())},
                       {QStringLiteral("browser_download_url"), url}};
    return QJsonObject {{QStringLiteral("tag_name"), tag},
                        {QStringLiteral("draft"), false},
                        {QStringLiteral("prerelease"), false},
                        {QStringLiteral("body"), QStringLiteral("  Fixes.\n")},
                        {QStringLiteral("assets"), QJsonArray {asset}}};
}

class ReleaseSite {
public:
    explicit ReleaseSite(const QSslKey& tlsKey = QSslKey(), const QSslCertificate& certificate = QSslCertificate())
        : m_server([this](const HttpExchange& exchange) { return answer(exchange); }, tlsKey, certificate)
        , m_scheme(tlsKey.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
    {
    }

    QString root() const { return QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(m_server.port()); }
    QString base() const { return root() + QLatin1String(kTestRepository) + QStringLiteral("/releases/"); }
    QByteArray path(const QString& tail) const
    {
        return ("/" + QLatin1String(kTestRepository) + QStringLiteral("/releases/") + tail).toUtf8();
    }

    // Publishes tag: the redirect, the signed descriptor and the archive.
    void publish(const QString& tag, const QByteArray& archive, const TestSigningKey& key)
    {
        publishDescriptor(tag, QJsonDocument(releaseObject(root(), tag, archive)).toJson(QJsonDocument::Compact), key);
        const QString asset = testAssetName(tag.mid(1));
        set(path(QStringLiteral("download/%1/%2").arg(tag, asset)), HttpAnswer::reply(200, archive));
    }
    void publishDescriptor(const QString& tag, const QByteArray& descriptor, const TestSigningKey& key)
    {
        redirectLatest(base() + QStringLiteral("tag/") + tag);
        set(path(QStringLiteral("download/%1/update.json").arg(tag)), HttpAnswer::reply(200, descriptor));
        set(path(QStringLiteral("download/%1/update.json.sig").arg(tag)), HttpAnswer::reply(200, key.sign(descriptor)));
    }
    void redirectLatest(const QString& target)
    {
        set(path(QStringLiteral("latest")), HttpAnswer::reply(302, {}, "Location: " + target.toUtf8() + "\r\n"));
    }
    void set(const QByteArray& requestPath, const HttpAnswer& answer) { m_answers.insert(requestPath, answer); }
    void remove(const QByteArray& requestPath) { m_answers.remove(requestPath); }

    int hits(const QByteArray& requestPath) const { return hitsOf(m_server.exchanges(), requestPath); }
    const QList<HttpExchange>& exchanges() const { return m_server.exchanges(); }

private:
    HttpAnswer answer(const HttpExchange& exchange) const
    {
        const auto found = m_answers.constFind(exchange.path);
        if (found == m_answers.constEnd())
            return HttpAnswer::reply(404, "missing");
        HttpAnswer reply = *found;
        if (exchange.method == "HEAD")
            reply.body.clear();
        return reply;
    }

    LocalHttpServer m_server;
    QString m_scheme;
    QHash<QByteArray, HttpAnswer> m_answers;
};
