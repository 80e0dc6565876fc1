// Every test program leaves OpenSSL's state to the end of the process, as the
// program does, so that the leak check at exit never sees the error state of a
// thread that was still ending (app/crypto_lifetime.h).
#include "app/crypto_lifetime.h"

namespace {

[[maybe_unused]] const bool cryptoKept = (keepCryptoStateUntilProcessEnd(), true);

} // namespace
