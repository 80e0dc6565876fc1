#include "net/host_key_binding.h"

#include "net/session_secret.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace vimo::net {

namespace {

constexpr char kBoundPrefix[] = "VimoCorvisio-v1:";
constexpr char kLabel[] = "VimoCorvisio-v1 bound PSK";

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

SecretBytes x25519(const SecretBytes& ownPrivate, QByteArrayView peerPublic)
{
    if (ownPrivate.size() != kSecretSize || peerPublic.size() != kSecretSize)
        return {};
    Key own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, ownPrivate.data(), size_t(kSecretSize)));
    Key peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(peerPublic.data()), size_t(kSecretSize)));
    if (!own || !peer)
        return {};
    Context context(EVP_PKEY_CTX_new(own.get(), nullptr));
    SecretBytes shared(kSecretSize);
    size_t length = size_t(kSecretSize);
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), shared.data(), &length) != 1 || length != size_t(kSecretSize))
        return {};
    return shared;
}

SecretBytes hkdf(const SecretBytes& salt, const SecretBytes& keyMaterial, const QByteArray& info)
{
    Context context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    SecretBytes out(kSecretSize);
    size_t length = size_t(kSecretSize);
    if (!context || EVP_PKEY_derive_init(context.get()) != 1
        || EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) != 1
        || EVP_PKEY_CTX_set1_hkdf_salt(context.get(), salt.data(), int(salt.size())) != 1
        || EVP_PKEY_CTX_set1_hkdf_key(context.get(), keyMaterial.data(), int(keyMaterial.size())) != 1
        || EVP_PKEY_CTX_add1_hkdf_info(context.get(), reinterpret_cast<const unsigned char*>(info.constData()),
                                       int(info.size())) != 1
        || EVP_PKEY_derive(context.get(), out.data(), &length) != 1 || length != size_t(kSecretSize))
        return {};
    return out;
}

} // namespace

QByteArray plainPskIdentity()
{
    return QByteArrayLiteral("VimoCorvisio-v1");
}

bool makeX25519Pair(X25519Pair& pair)
{
    SecretBytes privateKey = generateSessionSecret();
    if (privateKey.size() != kSecretSize)
        return false;
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), size_t(kSecretSize)));
    QByteArray publicKey(kSecretSize, '\0');
    size_t length = size_t(kSecretSize);
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1
        || length != size_t(kSecretSize))
        return false;
    pair.privateKey = std::move(privateKey);
    pair.publicKey = publicKey;
    return true;
}

QByteArray boundPskIdentity(QByteArrayView clientPublic)
{
    return QByteArray(kBoundPrefix) + toBase64Url(clientPublic).toLatin1();
}

SecretBytes deriveBoundPsk(const SecretBytes& secret, const SecretBytes& ownPrivate, QByteArrayView peerPublic,
                           QByteArrayView clientPublic, QByteArrayView hostKey)
{
    if (secret.size() != kSecretSize || clientPublic.size() != kSecretSize || hostKey.size() != kSecretSize)
        return {};
    const SecretBytes shared = x25519(ownPrivate, peerPublic);
    if (shared.isEmpty())
        return {};
    QByteArray info(kLabel);
    info.append(clientPublic.data(), clientPublic.size());
    info.append(hostKey.data(), hostKey.size());
    return hkdf(secret, shared, info);
}

SecretBytes hostPskForIdentity(const QByteArray& identity, const SecretBytes& secret, const X25519Pair& hostPair,
                               QByteArray& clientPublic)
{
    clientPublic.clear();
    if (identity == plainPskIdentity())
        return secret.copy();
    const QByteArray prefix(kBoundPrefix);
    if (!identity.startsWith(prefix) || hostPair.publicKey.size() != kSecretSize)
        return {};
    const QString text = QString::fromLatin1(identity.mid(prefix.size()));
    const QByteArray candidate = fromBase64Url(text);
    if (candidate.size() != kSecretSize || toBase64Url(candidate) != text)
        return {};
    SecretBytes key = deriveBoundPsk(secret, hostPair.privateKey, candidate, candidate, hostPair.publicKey);
    if (!key.isEmpty())
        clientPublic = candidate;
    return key;
}

} // namespace vimo::net
