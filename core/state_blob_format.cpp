#include "core/state_blob_format.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

// OpenSSL's digest is several times faster than Qt's own on large states.
QByteArray blobSha256(QByteArrayView bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) == 1 && length == 32)
        return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}
