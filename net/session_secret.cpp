/*
 * Makes 32-byte secrets and converts keys and host names from and to text. Decoding is lenient by
 * itself, so the canonical check decodes, encodes again and compares the texts.
 */
#include "net/session_secret.h"

#include <openssl/rand.h>

namespace vimo::net {

SecretBytes generateSessionSecret()
{
    SecretBytes secret(kSecretSize);
    // RAND_bytes reports success with 1; on failure the caller gets an empty object and must test
    // for it.
    if (RAND_bytes(secret.data(), int(kSecretSize)) != 1)
        return {};
    return secret;
}

QString toBase64Url(QByteArrayView bytes)
{
    QByteArray text = QByteArray::fromRawData(bytes.data(), bytes.size())
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QString result = QString::fromLatin1(text);
    cleanseArray(text);
    return result;
}

QByteArray fromBase64Url(const QString& text)
{
    return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
}

SecretBytes canonicalKeyFromBase64Url(const QString& text)
{
    QByteArray decoded = fromBase64Url(text);
    SecretBytes key = SecretBytes::takeFrom(decoded);
    // 43 characters carry 258 bits for 256, so four different last characters decode to the same
    // key; comparing the re-encoded text admits just one spelling.
    if (key.size() != kSecretSize || toBase64Url(key.view()) != text)
        return {};
    return key;
}

QString normalizeHost(const QString& text)
{
    const QString host = text.trimmed();
    if (host.size() <= 2 || !host.startsWith(QLatin1Char('[')) || !host.endsWith(QLatin1Char(']')))
        return host;
    // Only a literal's own pair, so that a second pass changes nothing.
    const QString inner = host.mid(1, host.size() - 2);
    // "[a]:[b]" begins and ends with brackets that are not one pair, so it stays whole.
    if (inner.contains(QLatin1Char('[')) || inner.contains(QLatin1Char(']')))
        return host;
    return inner.trimmed();
}

} // namespace vimo::net
