#pragma once

// OpenSSL's exit handler deletes its per-thread keys. A Qt thread reports
// itself finished, and wait() returns, before its thread-local destructors
// run, so a thread that used OpenSSL can still be ending when the process
// exits; with its key gone its error state is never freed. Called before any
// other use of OpenSSL, this leaves OpenSSL's state to the end of the
// process: every thread frees its own on the way out, and what remains at
// exit is still held by OpenSSL.
void keepCryptoStateUntilProcessEnd();
