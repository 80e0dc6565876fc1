// Achievement memory, its snapshots, the game hash and the hardcore checks
// of the core host.
#include "core/achievement_memory.h"

#include "app/text_lookup.h"
#include "core/core_callbacks.h"
#include "core/core_host.h"
#include "core/rc_libretro_abi.h"

#include <rcheevos/rc_hash.h>

#include <QFileInfo>

// Owns one rcheevos region record: the destructor hands it to rc_libretro_memory_destroy, so
// dropping the last shared_ptr is all the cleanup needed, also where ensureMap gives up after a
// failed init.
struct AchievementMemoryRegions {
    rc_libretro_memory_regions_t regions {};
    ~AchievementMemoryRegions() { rc_libretro_memory_destroy(&regions); }
};

namespace {

constexpr qsizetype kCdHeaderSize = 512;
constexpr qsizetype kSettingPadding = 256;

// rcheevos passes no user pointer to this callback, so ensureMap keeps a CurrentCoreHostScope open
// around the call that runs it. The result starts as null and 0, so an id that coreMemoryInfo
// leaves untouched is reported as having no memory.
void coreMemoryInfoForRegions(uint32_t id, rc_libretro_core_memory_info_t* info)
{
    CoreMemoryInfo memory {nullptr, 0};
    coreMemoryInfo(id, &memory);
    info->data = memory.data;
    info->size = memory.size;
}

} // namespace

quint32 AchievementMemory::consoleId()
{
    if (!m_host.gameLoaded || m_host.megaLdLoaded)
        return 0;
    // 0 doubles as "not known yet": the id is looked up on first need, and looked up again at each
    // call while it stays 0.
    if (m_host.consoleId == 0)
        m_host.refreshConsoleId();
    return m_host.consoleId;
}

bool AchievementMemory::ensureMap()
{
    const quint32 console = consoleId();
    if (console == 0)
        return false;
    // The map is reused only for the console id it was built for; another id leads to a rebuild
    // even when nobody called releaseMap.
    if (m_mapBuilt && m_mapConsoleId == console && m_regions)
        return true;
    // The old regions go before the new ones are tried, so a failed build leaves no map at all
    // rather than one for another console, and the next call tries again.
    releaseMap();
    auto regions = std::make_shared<AchievementMemoryRegions>();
    // The map only points at the host's descriptors. Without descriptors rcheevos gets a null map
    // below and has the callback as its source of memory.
    retro_memory_map map {m_host.memoryDescriptors.data(), unsigned(m_host.memoryDescriptorCount)};
    const CurrentCoreHostScope scope(&m_host);
    const bool built = rc_libretro_memory_init(&regions->regions, m_host.memoryDescriptorCount > 0 ? &map : nullptr,
                                               coreMemoryInfoForRegions, console)
        != 0;
    if (!built)
        return false;
    // The members are set together and only after success, which keeps m_regions filled whenever
    // m_mapBuilt is true.
    m_regions = std::move(regions);
    m_mapBuilt = true;
    m_mapConsoleId = console;
    return true;
}

void AchievementMemory::releaseMap()
{
    m_mapBuilt = false;
    m_mapConsoleId = 0;
    m_regions.reset();
}

// A linked pair is evaluated on console 1, the host.
quint32 AchievementMemory::read(quint32 address, quint8* buffer, quint32 count)
{
    if (!buffer || count == 0 || !ensureMap())
        return 0;
    return rc_libretro_memory_read(&m_regions->regions, address, buffer, count);
}

bool AchievementMemory::snapshot(QByteArray& blob)
{
    if (!ensureMap()) {
        blob.clear();
        return false;
    }
    // write empties the blob itself when it refuses the regions, so false goes with an empty blob
    // on this path too.
    return AchievementMemorySnapshot::write(m_regions->regions, blob);
}

namespace {

QString hashFailure(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return {};
}

} // namespace

// The refusals come before the cached hash, so a hash kept from earlier is not returned without a
// game or for MegaLD. Only a successful result is stored; after a failure the next call computes
// again.
QString AchievementMemory::gameHash(QString* error)
{
    CoreHost& host = m_host;
    if (error)
        error->clear();
    if (!host.gameLoaded)
        return hashFailure(error, translateText(QStringLiteral("Нет загруженной игры.")));
    if (host.megaLdLoaded)
        return hashFailure(error, translateText(QStringLiteral("Достижения для MegaLD пока не поддерживаются.")));
    if (!m_gameHash.isEmpty())
        return m_gameHash;
    const quint32 console = consoleId();
    if (console == 0)
        return hashFailure(error, translateText(QStringLiteral("Не удалось определить систему для достижений.")));
    char hash[33] = {};
    int generated = 0;
    // A disc game has a disc list and no ROM image. When both are present the ROM image is what
    // gets hashed.
    const bool disc = !host.discs.isEmpty() && host.romImage.isEmpty();
    if (!disc) {
        const QByteArray& image = host.romImage;
        generated = rc_hash_generate_from_buffer(hash, console, reinterpret_cast<const uint8_t*>(image.constData()),
                                                 size_t(image.size()));
    } else {
        // Keeps the index inside the list, which is not empty here: with 3 discs, index 5 becomes
        // 2 and index -1 becomes 0.
        const int index = qBound(0, host.discIndex, int(host.discs.size()) - 1);
        const QByteArray path = host.discs.at(index).imagePath.toUtf8();
        if (host.coreApi.cdHeader) {
            // The header buffer belongs to the host but is filled only for this computation: it is
            // cleared when the core fails to deliver and again after hashing.
            host.cdHeader = QByteArray(kCdHeaderSize, '\0');
            if (!host.coreApi.cdHeader(reinterpret_cast<uint8_t*>(host.cdHeader.data()), size_t(kCdHeaderSize))) {
                host.cdHeader.clear();
                return hashFailure(error,
                                   translateText(QStringLiteral("Ядро не предоставило заголовок текущего диска.")));
            }
            rc_hash_cdreader reader {cdHeaderOpenTrack, cdHeaderReadSector, cdHeaderCloseTrack,
                                     cdHeaderFirstTrackSector};
            // The CD reader is a global setting of rcheevos, so the default one is put back right
            // after the hash; otherwise later file hashes would go on using these callbacks.
            rc_hash_init_custom_cdreader(&reader);
            generated = rc_hash_generate_from_file(hash, console, path.constData());
            rc_hash_init_default_cdreader();
        } else if (QFileInfo(host.discs.at(index).imagePath).suffix().compare(QLatin1String("chd"),
                                                                              Qt::CaseInsensitive)
                   == 0) {
            // Reached only when the core offers no cdHeader call; with that call a CHD takes the
            // branch above like any other image.
            return hashFailure(error, translateText(QStringLiteral(
                                          "Для достижений CHD требуется ядро с доступом к заголовку диска.")));
        } else {
            rc_hash_init_default_cdreader();
            generated = rc_hash_generate_from_file(hash, console, path.constData());
        }
    }
    host.cdHeader.clear();
    if (!generated)
        return hashFailure(error,
                           translateText(QStringLiteral("Не удалось вычислить хеш RetroAchievements для этой игры.")));
    // The buffer holds 32 hex digits and a terminating zero, and qstrnlen keeps the length within
    // it.
    m_gameHash = QString::fromLatin1(hash, qsizetype(qstrnlen(hash, sizeof hash)));
    return m_gameHash;
}

// Checks run in a fixed order and the first failure supplies the text, so the user sees one reason
// at a time. The state is read afresh at each call and nothing is changed.
QString AchievementMemory::checkHardcoreRequirements() const
{
    const CoreHost& host = m_host;
    if (!host.gameLoaded)
        return translateText(QStringLiteral("Сначала откройте игру."));
    if (!host.appliedCheatCodes().isEmpty())
        return translateText(QStringLiteral("Отключите активные читы для хардкорных достижений."));
    const bool disc = !host.discs.isEmpty() && host.romImage.isEmpty();
    // For a cartridge the image given to the core must equal the loaded ROM byte for byte; a disc
    // game has no ROM to compare.
    if (!disc && host.coreImage != host.romImage)
        return translateText(QStringLiteral("Отключите исправление контрольной суммы ROM для хардкорных достижений."));
    // Only the exact value "disabled" blocks. An option that is absent from coreOptions does not
    // match and passes, as with the sprite limit below.
    if (disc && host.coreOptions.value("genesis_plus_gx_cd_latency") == "disabled")
        return translateText(QStringLiteral("Отключите быструю загрузку CD для хардкорных достижений."));
    if (host.coreOptions.value("genesis_plus_gx_no_sprite_limit") == "enabled")
        return translateText(QStringLiteral("Включите ограничение спрайтов для хардкорных достижений."));
    const rc_disallowed_setting_t* const disallowed = rc_libretro_get_disallowed_settings("Genesis Plus GX");
    // A null list means rcheevos has no rules for this core name, and the option loop is skipped.
    if (disallowed) {
        for (auto it = host.coreOptions.cbegin(); it != host.coreOptions.cend(); ++it) {
            // rcheevos compares whole patterns with memcmp, past a shorter
            // text's end: both go in with zeros behind them.
            const QByteArray key = it.key() + QByteArray(kSettingPadding, '\0');
            const QByteArray value = it.value() + QByteArray(kSettingPadding, '\0');
            // The two-argument arg below fills both places in one pass, so a percent mark inside a
            // key or value is not taken for a placeholder.
            if (!rc_libretro_is_setting_allowed(disallowed, key.constData(), value.constData()))
                return translateText(QStringLiteral("Параметр ядра %1 = %2 несовместим с хардкорными достижениями."))
                    .arg(QString::fromUtf8(it.key()), QString::fromUtf8(it.value()));
        }
    }
    return {};
}
