/*
 * Initialises OpenSSL with the registration of its exit handler turned off.
 */
#include "app/crypto_lifetime.h"

#include <openssl/crypto.h>

void keepCryptoStateUntilProcessEnd()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}
