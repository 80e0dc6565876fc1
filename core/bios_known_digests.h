#pragma once

#include <QByteArray>

// The digests (64 lower-case hexadecimal characters of SHA-256) that name
// known BIOS dumps, with what each one identifies.
namespace BiosManager {

// The Sega CD region (1..3) of a known dump, or 0.
int knownSegaCdRegion(const QByteArray& sha256Hex);
// The MegaLD region (1 Japan, 2 USA) of a known PAC-S dump, or 0.
int knownMegaLdRegion(const QByteArray& sha256Hex);
// Whether a test added the digest for 32X part 0..2 (the genuine digests
// stand in the part table).
bool isAdded32xDigest(int kind, const QByteArray& sha256Hex);

// Test seam: adds a digest to a table for the running process only. Tests
// call it before the tables are used from more than one thread.
enum class BiosTable { SegaCd, MegaLd, X32 };
void addKnownBiosDigest(BiosTable table, int regionOrKind, const QByteArray& sha256Hex);

QByteArray sha256Hex(const QByteArray& bytes);

} // namespace BiosManager
