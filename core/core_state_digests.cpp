// The two compatibility digests of a saved machine state: the one a state
// file carries, and the one netplay peers compare. Both are computed from
// the bound core and the loaded game whenever they are asked for.
#include "core/core_host.h"

#include <QCryptographicHash>

namespace {

// Bit of picoProfile that selects ":pico-copera-v2"; another nonzero profile without it gets
// ":pico-devices-v2".
constexpr quint32 kPicoCopera = 0x1000;

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The tag follows the identity without a separator before hashing, so changing one character of a
// tag changes the digest that files are checked with.
QByteArray taggedIdentity(const QByteArray& identity, const char* tag)
{
    return sha256(identity + tag);
}

} // namespace

QByteArray CoreHost::stateCompatibility()
{
    const bool gameGear = gameLoaded && isGameGearGame();
    // The first match wins, so the order of the tests matters: a Firecore game with a peer gets
    // its link suffix here and does not reach the link branch below.
    if (isFirecoreGame)
        return sha256(coreIdentity + "vimocorvisio-firecore-state-v1" + (peer ? ":md-link-v1" : ""));
    if (peer)
        return taggedIdentity(coreIdentity, gameGear ? "gg-link-state-v1" : "md-link-state-v1");
    int papriumCd = 0;
    int paprium = 0;
    {
        // Both queries run with this host made current; an absent entry counts as 0, that is,
        // inactive.
        CurrentCoreHostScope scope(this);
        papriumCd = coreApi.papriumCdActive ? coreApi.papriumCdActive() : 0;
        paprium = coreApi.papriumActive ? coreApi.papriumActive() : 0;
    }
    if (papriumCd != 0)
        return taggedIdentity(coreIdentity, "vimocorvisio-gpx-f27655b-paprium-cd-v1");
    if (paprium != 0)
        return taggedIdentity(coreIdentity, "vimocorvisio-gpx-f27655b-paprium-v1");
    if (megaLdLoaded)
        return taggedIdentity(coreIdentity, "vimocorvisio-megald-state-v1");
    const bool x32 = (coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE) != 0;
    // Tested before plain 32X because both can be active; the suffix keeps the two cases apart.
    if (discs.isEmpty() && isSegaCdActive())
        return sha256(coreIdentity + "vimocorvisio-cd-mode1-state-v1" + (x32 ? "32x" : "md"));
    if (x32)
        return taggedIdentity(coreIdentity, "vimocorvisio-32x-state-v1");
    return coreIdentity;
}

// Returns an empty array, not a hash, without a game, a core entry or a non-empty tag.
QByteArray CoreHost::networkStateCompatibility()
{
    if (!gameLoaded || !coreApi.networkStateAbi)
        return {};
    const char* tag = nullptr;
    {
        CurrentCoreHostScope scope(this);
        tag = coreApi.networkStateAbi();
    }
    if (!tag || !*tag)
        return {};
    QByteArray input = QByteArrayLiteral("VimoCorvisio-network-state:");
    input += tag;
    // Suffixes are joined in a fixed order, for example the tag, ":md-link-v1", then
    // ":rewind-native-v1".
    if (peer)
        input += isGameGearGame() ? ":gg-link-v2" : ":md-link-v1";
    if (coreApi.getBramRaw)
        input += ":rewind-native-v1";
    if (picoProfile != 0)
        input += (picoProfile & kPicoCopera) ? ":pico-copera-v2" : ":pico-devices-v2";
    if (isFirecoreGame)
        input += coreApi.setFirecoreDmcPcm ? ":firecore-v4" : ":firecore-v3";
    return sha256(input);
}
