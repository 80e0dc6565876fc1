/*
 * Keeps an Ed25519 seed in a file and uses it to sign identity proofs, which the other side checks
 * with the public key alone. loadOrCreateIdentityKey reads the file that is there or writes a new
 * one; publicKeyFromSeed and signIdentityProof then rebuild the OpenSSL key from the seed on each
 * call, so no key object is kept between calls. Signer and verifier must build the same bytes with
 * identityProofMessage. Failures come back as empty results or false, with a message where the
 * function takes an error pointer.
 */
#include "net/identity_key.h"

#include "app/outside_file.h"
#include "net/owner_only_file.h"
#include "net/session_secret.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>

#include <memory>

namespace vimo::net {

namespace {

constexpr char kProofLabel[] = "VimoCorvisio identity proof v1.";
// The label is signed without its terminating zero. This check ties the text to the literal 31 in
// identityProofMessage: a label of another length stops the build.
static_assert(sizeof(kProofLabel) - 1 == 31);

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

Key privateKey(const SecretBytes& seed)
{
    // OpenSSL reads kSecretSize bytes straight from seed.data(), so a shorter seed, such as the
    // empty one of a failed load, must stop here.
    if (seed.size() != kSecretSize)
        return nullptr;
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), size_t(kSecretSize)));
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

SecretBytes readSeed(const QString& path, QString* error)
{
    QByteArray bytes;
    QString reason;
    switch (readOutsideFile(path, kSecretSize, bytes, OutsideFileLinks::Follow, &reason)) {
    case OutsideFileRead::Done:
        if (bytes.size() != kSecretSize) {
            cleanseArray(bytes);
            fail(error, QStringLiteral("Identity file has an invalid length"));
            return {};
        }
        // A key that others could read proves nothing any more.
        if (!isOwnerOnly(path)) {
            // The bytes already hold key material at this point, so this refusal, like the one for
            // a wrong length, passes them to cleanseArray before returning.
            cleanseArray(bytes);
            fail(error, QStringLiteral("Identity file is open to other users: allow only its owner (chmod 600)"));
            return {};
        }
        return SecretBytes::takeFrom(bytes);
    case OutsideFileRead::TooLarge:
        fail(error, QStringLiteral("Identity file has an invalid length"));
        return {};
    case OutsideFileRead::NotRegular:
        fail(error, QStringLiteral("Identity file is not a regular file"));
        return {};
    default:
        fail(error, reason.isEmpty() ? QStringLiteral("Cannot read identity file") : reason);
        return {};
    }
}

SecretBytes createSeed(const QString& path, QString* error)
{
    SecretBytes seed = generateSessionSecret();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        fail(error, QStringLiteral("Cannot create identity directory"));
        return {};
    }
    if (seed.size() != kSecretSize) {
        fail(error, QStringLiteral("Random generator unavailable"));
        return {};
    }
    // QSaveFile writes to a temporary file and renames it in commit. A write that fails halfway
    // therefore leaves no short file at path, which readSeed would refuse on later starts.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(error, file.errorString());
        return {};
    }
    // Set before the seed is written, so the bytes do not sit in a file with wider permissions;
    // isOwnerOnly also tests the file on the next load.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(reinterpret_cast<const char*>(seed.data()), kSecretSize) != kSecretSize || !file.commit()) {
        fail(error, file.errorString());
        return {};
    }
    return seed;
}

} // namespace

SecretBytes loadOrCreateIdentityKey(const QString& path, QString* error)
{
    if (path.isEmpty()) {
        fail(error, QStringLiteral("Identity path is empty"));
        return {};
    }
    // A dangling symbolic link counts as present: nothing is written through it.
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test. Whatever is
    // present goes to readSeed, so a damaged file gives an error and not a new identity.
    if (info.exists() || info.isSymLink())
        return readSeed(path, error);
    return createSeed(path, error);
}

QByteArray publicKeyFromSeed(const SecretBytes& seed)
{
    const Key key = privateKey(seed);
    if (!key)
        return {};
    QByteArray publicKey(kSecretSize, '\0');
    size_t length = size_t(kSecretSize);
    // length goes in as the room in the buffer and comes back as the number of bytes written.
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1
        || length != size_t(kSecretSize))
        return {};
    return publicKey;
}

// The length of the key is not checked: an empty view still gives 64 hex digits, the hash of no
// bytes. Test the result of publicKeyFromSeed before calling this.
QString identityFingerprint(QByteArrayView publicKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex());
}

// The parts are joined without lengths or separators, so both sides must pass the same parts in
// the same order. With a 32-byte nonce the message has 31 + 32 = 63 bytes; two 32-byte keys make
// it 127.
QByteArray identityProofMessage(QByteArrayView nonce, QByteArrayView clientKey, QByteArrayView hostKey)
{
    QByteArray message(kProofLabel, 31);
    message.append(nonce.data(), nonce.size());
    message.append(clientKey.data(), clientKey.size());
    message.append(hostKey.data(), hostKey.size());
    return message;
}

QByteArray signIdentityProof(const SecretBytes& seed, const QByteArray& message)
{
    const Key key = privateKey(seed);
    const Digest context(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // digest set here.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) != 1
        || length != 64)
        return {};
    return signature;
}

bool verifyIdentityProof(QByteArrayView publicKey, const QByteArray& message, QByteArrayView signature)
{
    // The calls below take raw pointers with fixed sizes, so both views are measured first.
    if (publicKey.size() != kSecretSize || signature.size() != 64)
        return false;
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(publicKey.data()), size_t(kSecretSize)));
    const Digest context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The result is 1 for a match, 0 for a mismatch and may be negative on other errors. Comparing
    // with 1 keeps a negative value from counting as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
           == 1;
}

} // namespace vimo::net
