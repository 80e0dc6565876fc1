// Feeds arbitrary bytes to the reader of a release's update.json. An
// accepted asset always has the expected address, a 32-byte digest and a
// size of 1 to 512 MiB; notes are trimmed.
#include "update/release_descriptor.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString tag = QStringLiteral("v1.10.0");
    static const QString name = QStringLiteral("VimoCorvisio-1.10.0-linux-x86_64.tar.gz");
    static const QUrl url(QStringLiteral("https://example.org/o/r/releases/download/v1.10.0/") + name);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const DescriptorReading reading = readReleaseDescriptor(bytes, tag, name, url);
    if (reading.hasAsset
        && (!reading.valid || reading.asset.downloadUrl != url || reading.asset.digest.size() != 32
            || reading.asset.size < 1 || reading.asset.size > kReleaseAssetSizeLimit))
        std::abort();
    if (reading.notes != reading.notes.trimmed() || (!reading.valid && !reading.notes.isEmpty()))
        std::abort();
    return 0;
}
