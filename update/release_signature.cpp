/*
 * Parses the release key and checks Ed25519 signatures through OpenSSL. Sizes and small-order keys
 * are refused before OpenSSL sees the key, and any OpenSSL error comes out as a plain false, the
 * same as a mismatch.
 */
#include "update/release_signature.h"

#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace {

// Deleters that let unique_ptr release the OpenSSL objects on every return path.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Keys that are points of small order (with either sign bit, and the
// non-canonical forms of 0 and 1): a signature for them can be made without
// the private key.
bool isSmallOrderKey(const QByteArray& key)
{
    static const char* const kSmallOrder[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    };
    QByteArray unsignedKey = key;
    // Byte 31 exists only in a full-length key, so the caller must check the size first. Its top
    // bit is the sign; with it cleared, one table entry covers both signs.
    unsignedKey[31] = char(unsignedKey[31] & 0x7F);
    for (const char* hex : kSmallOrder) {
        if (unsignedKey == QByteArray::fromHex(hex))
            return true;
    }
    return false;
}

} // namespace

QByteArray releasePublicKeyFromHex(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));
    // The text is matched first because fromHex skips characters that are not hex digits instead
    // of failing.
    if (!pattern.match(text).hasMatch())
        return {};
    return QByteArray::fromHex(text.toLatin1());
}

bool verifyReleaseSignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    if (publicKey.size() != kReleasePublicKeySize || signature.size() != kReleaseSignatureSize
        || isSmallOrderKey(publicKey))
        return false;
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), publicKey.size()));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing, and OpenSSL expects null there.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The one-shot call is the form Ed25519 supports. It returns 0 for a mismatch and may return a
    // negative value on an error, so the result is compared with 1 and not used as a boolean.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size()))
        == 1;
}
