// The recording description of the running game and its media digest. A
// disc's digest reads the head and tail 64 KiB of each source file, never a
// whole image.
#include "core/recording_identity.h"

#include "app/program_version.h"
#include "core/controller_topology.h"
#include "core/core_host.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QtEndian>

namespace {

// Collects the host's current state into one JSON object and computes the digest that names the
// loaded media. description() asks for the media digest first and gives up without it, then adds
// options, controllers and cartridge profiles. The contract digest and tag are read as
// updateRecordingContract() left them, so that call has to come before. Disc digests read the
// source files again on each request.
constexpr qint64 kIdentityBlock = 65536;
const char* const kCd32xRamCartKey = "vimocorvisio_cd32x_ram_cart";

// The fixed byte order gives the same digest on little-endian and big-endian hosts.
void addBigEndian64(QCryptographicHash& hash, quint64 value)
{
    const quint64 big = qToBigEndian(value);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&big), sizeof big));
}

// Adds size, head and tail of one source file; false when it cannot give them.
bool addSourceFile(QCryptographicHash& hash, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 size = file.size();
    if (size <= 0)
        return false;
    addBigEndian64(hash, quint64(size));
    // A file of up to 65536 bytes is hashed whole by this read. At 100000 bytes the tail starts at
    // 34464, so the two blocks overlap by 31072 bytes; at 200000, bytes 65536 to 134463 go unread
    // and a change there leaves the digest as it was.
    const qint64 head = qMin(size, kIdentityBlock);
    QByteArray block = file.read(head);
    // A short read fails the file, since a digest over part of a block would name different media.
    // The hash already holds the size by then, so the caller has to drop it.
    if (block.size() != head)
        return false;
    hash.addData(block);
    if (size > kIdentityBlock) {
        if (!file.seek(size - kIdentityBlock))
            return false;
        block = file.read(kIdentityBlock);
        if (block.size() != kIdentityBlock)
            return false;
        hash.addData(block);
    }
    return true;
}

QJsonArray cheatArray(const CheatList& cheats)
{
    QJsonArray array;
    for (const CheatEntry& cheat : cheats)
        array.append(QJsonObject {{"code", cheat.code}, {"description", cheat.description}, {"enabled", cheat.enabled}});
    return array;
}

QString hexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

QJsonObject RecordingIdentity::description(bool useConfiguredHardware)
{
    const QByteArray media = mediaIdentity();
    // A digest of another length, such as the empty one from an unreadable disc file, ends the
    // description here.
    if (!m_host.gameLoaded || media.size() != 32 || m_host.coreFileDigest.size() != 32)
        return {};
    const QString version = QString::fromLatin1(kProgramVersionText);
    // "coreIdentity" is the contract digest and "coreBuild" the module file's digest; the two are
    // equal when the core gives no tag. Configured hardware is ignored while a recording's options
    // are in force, so the description then keeps the values in use.
    QJsonObject description {
        {"version", 2},
        {"gameIdentity", hexText(media)},
        {"coreIdentity", hexText(m_host.recordingContractDigest)},
        {"coreBuild", hexText(m_host.coreFileDigest)},
        {"coreVersion", version},
        {"emulatorVersion", version},
        {"coreCompatibility", QString::fromUtf8(m_host.recordingAbiTag)},
        {"options", options(useConfiguredHardware && !m_host.recordingOptionsInForce)},
        {"autoFixChecksum", m_host.autoFixChecksum},
        {"discIndex", double(m_host.discDrive().currentIndex())},
        {"frameRate", m_host.avInfo.timing.fps},
        {"cheats", cheatArray(m_host.activeCheats())},
        {"bios", m_host.biosIdentity()},
    };
    insertControllerTopology(m_host, description);
    // The profile keys are left out for ordinary cartridges, so a reader has to take a missing key
    // as no profile.
    if (m_host.picoProfile != 0)
        description.insert("picoProfile", double(m_host.picoProfile));
    if (m_host.isFirecoreGame)
        description.insert("cartridgeProfile", "firecore");
    return description;
}

// The options in force, with the load-time hardware as the settings would
// give it at the next power cycle when configured.
QJsonObject RecordingIdentity::options(bool configured)
{
    QJsonObject options;
    for (auto it = m_host.coreOptions.cbegin(); it != m_host.coreOptions.cend(); ++it) {
        // The RAM cart is held back from the plain copy and added below only for a disc game with
        // the 32X active, so a leftover setting does not show up in other games.
        if (it.key() != kCd32xRamCartKey)
            options.insert(QString::fromUtf8(it.key()), QString::fromUtf8(it.value()));
    }
    if (!m_host.discs.isEmpty() && (m_host.coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE)) {
        const QByteArray ramCart = configured ? ramCartText(m_host.cd32xRamCartSize)
                                              : m_host.coreOptions.value(kCd32xRamCartKey, "disabled");
        if (ramCart != "disabled")
            options.insert(kCd32xRamCartKey, QString::fromUtf8(ramCart));
    }
    // The configured setting and the one in use can differ until the next power cycle; the key is
    // written only when the chosen one is on.
    if (m_host.isFirecoreGame && (configured ? m_host.firecoreDmcPcm : m_host.firecoreDmcPcmInUse))
        options.insert("vimocorvisio_firecore_dmc_pcm", "enabled");
    if (configured) {
        // insert() replaces the values copied from the core options above, so these lines have to
        // follow the loop.
        options.insert("genesis_plus_gx_ym2612", m_host.ym2612Nuked ? "nuked (ym2612)" : "mame (ym2612)");
        options.insert("genesis_plus_gx_ym2413", m_host.ym2413Enabled ? "enabled" : "disabled");
    }
    return options;
}

QByteArray RecordingIdentity::mediaIdentity() const
{
    if (!m_host.gameLoaded)
        return {};
    // This test comes before the disc and cartridge cases, so a loaded MegaLD gives its stored
    // digest even if discs are present.
    if (m_host.megaLdLoaded)
        return m_host.megaLdIdentity;
    if (!m_host.discs.isEmpty())
        return discIdentity();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The prefix keeps the two cartridge kinds apart even when their ROM bytes are identical.
    hash.addData(QByteArrayView(m_host.isFirecoreGame ? "VCMOV-ATF1" : "VCMOV-CART1"));
    hash.addData(m_host.romImage);
    return hash.result();
}

QByteArray RecordingIdentity::discIdentity() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("VCMOV-CD1"));
    // The counts fix where each disc begins: one disc with two files and two discs with one file
    // each give different digests for the same data. Disc and file order count too.
    addBigEndian64(hash, quint64(m_host.discs.size()));
    for (const CdImage& disc : m_host.discs) {
        addBigEndian64(hash, quint64(disc.sourceFiles.size()));
        for (const CdSourceFile& source : disc.sourceFiles) {
            // One unreadable file voids the digest of the whole set. The path is used to open the
            // file but is not hashed, so moved or renamed images keep their digest.
            if (!addSourceFile(hash, source.path))
                return {};
        }
    }
    return hash.result();
}
