// The recording contract: the core's recording tag, extended by the hardware
// variants that change emulation, and hashed with the host's kernel and
// binary ABI. Without a tag the module file's digest stands for it.
#include "core/recording_contract.h"

#include "core/core_host.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace {

// Builds the text tag and the digest that stand for the loaded core and its hardware variants.
// updateRecordingContract() stores both on the host from the state at that moment, so it has to
// run again after a change of core, game, RAM cart option or link cable. isKnownRecordingCore()
// reads the stored tag and does not refresh it.
const char* const kCd32xRamCartKey = "vimocorvisio_cd32x_ram_cart";
const char* const kFirstRecordingTag = "vimocorvisio-recording-v1";
const char* const kKnownOlderCoreBuildHex = "6c3f1e0b9a4d27c85e1f03b6a9d2e47c18b5f60a3d9e2c71b4f8a05e6d3c2b19";
constexpr int kGameGearHardware = 64;
constexpr int kGameGearHardwareLast = 65;

bool strictCd32xRamCart(const CoreOptionMap& options)
{
    const QByteArray size = options.value(kCd32xRamCartKey);
    return size == "4" || size == "8" || size == "16";
}

} // namespace

QByteArray knownOlderCoreBuild()
{
    return QByteArray::fromHex(kKnownOlderCoreBuildHex);
}

bool isKnownRecordingCore(const CoreHost& host, const QByteArray& coreBuild)
{
    if (coreBuild == host.coreFileDigest)
        return true;
    // The tag is compared with its suffixes: "vimocorvisio-recording-v1-md-link-v1" is no match,
    // so the older build is refused while the link cable is on.
    return host.recordingAbiTag == kFirstRecordingTag && coreBuild == knownOlderCoreBuild();
}

void CoreHost::updateRecordingContract()
{
    // Suffixes are appended below, so a tag left from the last call would grow when the core gives
    // no new one.
    recordingAbiTag.clear();
    if (coreLoaded && coreApi.recordingAbi) {
        CurrentCoreHostScope scope(this);
        if (const char* tag = coreApi.recordingAbi())
            recordingAbiTag = tag;
    }
    if (recordingAbiTag.isEmpty()) {
        recordingContractDigest = coreFileDigest;
        return;
    }
    if (gameLoaded && !discs.isEmpty() && (coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE)
        && strictCd32xRamCart(coreOptions))
        recordingAbiTag += "-cd32x-ram-strict-address-v1";
    if (isFirecoreGame)
        recordingAbiTag += "-firecore-v3";
    // Hardware 64 and 65 take the first suffix; other values, and the -1 used without a game, take
    // the second.
    if (linkCableEnabled) {
        const int hardware = gameLoaded ? systemHardware() : -1;
        const bool gameGear = hardware == kGameGearHardware || hardware == kGameGearHardwareLast;
        recordingAbiTag += gameGear ? "-gg-link-v2" : "-md-link-v1";
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("VimoCorvisio-recording-contract:"));
    hash.addData(recordingAbiTag);
    hash.addData(QByteArrayView(":"));
    hash.addData(QSysInfo::kernelType().toUtf8());
    hash.addData(QByteArrayView(":"));
    hash.addData(QSysInfo::buildAbi().toUtf8());
    recordingContractDigest = hash.result();
}
