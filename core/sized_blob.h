#pragma once

#include <QByteArray>

// A big-endian 32-bit size of 128 bytes to 128 MiB followed by a zlib stream
// that inflates to exactly that size; the whole blob is 5 bytes to 128 MiB.
// Empty on any failure.
QByteArray inflateSizedBlob(const QByteArray& blob);
