// The ban file reader over arbitrary files: only fingerprints of 64 lower-case
// hex digits are kept, a refusal leaves no bans and says why, and what is
// read writes back to a file that reads the same.
#include "fuzz_input.h"
#include "net/ban_file.h"

#include <cstdint>

using namespace vimo::net;

namespace {

ScratchFile& scratch()
{
    static ScratchFile file(QStringLiteral("netplay-bans.json"));
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString& path = scratch().write(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    BanTable bans {{QString(64, QLatin1Char('0')), QStringLiteral("stale")}};
    QString error;
    if (!readBanFile(path, bans, &error)) {
        require(!error.isEmpty() && bans.isEmpty());
        return 0;
    }
    for (auto ban = bans.begin(); ban != bans.end(); ++ban)
        require(isIdentityFingerprint(ban.key()));
    if (!writeBanFile(path, bans, &error)) {
        require(error == QLatin1String("Ban file limit exceeded"));
        return 0;
    }
    BanTable again;
    require(readBanFile(path, again, &error) && again == bans);
    return 0;
}
