/*
 * Feeds chunks to an OpenSSL digest context, with m_failed as a latch: after a failed step or a
 * finished digest, addData does nothing and result returns empty.
 */
#include "update/sha256_stream.h"

#include <openssl/evp.h>

void Sha256Stream::Free::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

Sha256Stream::Sha256Stream()
    : m_context(EVP_MD_CTX_new())
{
    m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::addData(QByteArrayView chunk)
{
    if (!m_failed && EVP_DigestUpdate(m_context.get(), chunk.data(), size_t(chunk.size())) != 1)
        m_failed = true;
}

QByteArray Sha256Stream::result()
{
    // The buffer has room for OpenSSL's largest digest and is cut below to the length reported, 32
    // for SHA-256.
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (m_failed
        || EVP_DigestFinal_ex(m_context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1) {
        m_failed = true;
        return {};
    }
    m_failed = true; // finished: no more data
    digest.resize(int(length));
    return digest;
}
