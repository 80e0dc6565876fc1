/*
 * Keeps secret bytes in a heap buffer with a single owner and wipes that buffer before its memory
 * is freed. The factories for arrays and text go through fromBytes, which makes the copy, and then
 * wipe the array they read from. Move assignment and destruction both release the old buffer
 * through clear.
 */
#include "net/secret_bytes.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

namespace vimo::net {

// make_unique zero-fills the array; a zero or negative size allocates nothing and leaves a null
// buffer of size 0.
SecretBytes::SecretBytes(qsizetype size)
    : m_bytes(size > 0 ? std::make_unique<unsigned char[]>(size_t(size)) : nullptr)
    , m_size(size > 0 ? size : 0)
{
}

SecretBytes SecretBytes::fromBytes(QByteArrayView bytes)
{
    SecretBytes secret(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(secret.data(), bytes.data(), size_t(bytes.size()));
    return secret;
}

SecretBytes SecretBytes::takeFrom(QByteArray& bytes)
{
    SecretBytes secret = fromBytes(bytes);
    cleanseArray(bytes);
    return secret;
}

SecretBytes SecretBytes::fromText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    return takeFrom(bytes);
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_bytes(std::move(other.m_bytes))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        // Wipes the buffer held so far; assigning the pointer directly would free it unwiped.
        clear();
        m_bytes = std::move(other.m_bytes);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    clear();
}

SecretBytes SecretBytes::copy() const
{
    return fromBytes(view());
}

void SecretBytes::clear()
{
    // The wipe needs both the pointer and m_size, so it must come before they are reset.
    if (m_bytes)
        OPENSSL_cleanse(m_bytes.get(), size_t(m_size));
    m_bytes.reset();
    m_size = 0;
}

bool SecretBytes::equals(const SecretBytes& other) const
{
    return m_size == other.m_size && (m_size == 0 || CRYPTO_memcmp(data(), other.data(), size_t(m_size)) == 0);
}

void cleanseArray(QByteArray& bytes)
{
    // A shared array is only let go: wiping it would wipe the other holder's.
    if (!bytes.isEmpty() && bytes.isDetached())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace vimo::net
