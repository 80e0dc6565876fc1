#pragma once

#include <QByteArray>
#include <QString>

#include <span>

// One known Firecore cartridge image: its size and SHA-256 (lower-case hex).
struct FirecoreImageDigest {
    qint64 size;
    const char* sha256Hex;
};

// The known Firecore images that carry neither marker header nor boot code.
std::span<const FirecoreImageDigest> firecoreRomDigests();

// Whether an image was made for the Firecore hardware. suffix is the lower-case
// suffix of the file or archive entry; sha256 is the image's digest when the
// caller has it (any length other than 32 bytes makes it computed here).
bool isFirecoreRom(const QString& suffix, const QByteArray& image, const QByteArray& sha256);

// The same recognition against another table of known images.
bool isFirecoreRomAmong(const QString& suffix, const QByteArray& image, const QByteArray& sha256,
                        std::span<const FirecoreImageDigest> knownImages);

// The name the cartridge loader uses.
inline bool isFirecoreImage(const QString& suffix, const QByteArray& image, const QByteArray& sha256)
{
    return isFirecoreRom(suffix, image, sha256);
}
