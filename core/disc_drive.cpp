// The core's disk control: every disc of a Sega CD game handed to the core,
// the drive tray, the discs' virtual files, what the menus list, and the
// entry of disc and side changes (DiscChange does the work).
#include "core/disc_drive.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/core_host.h"
#include "core/disc_change.h"
#include "core/virtual_files.h"
#include "media/cd_image.h"

#include <QDir>

namespace {

// A core that reports more sides than this is treated as offering none.
constexpr unsigned kMaxMegaLdSides = 16;
constexpr unsigned kInvalidSide = 0xFFFFFFFFu;

} // namespace

bool DiscDrive::swap(const QString& path, QString* error, bool* changed)
{
    // The epoch rises before any check, so even a refused swap changes it. The tray steps raise it
    // again, so compare epochs for inequality and do not count on steps of one.
    ++m_host.machineEpoch;
    if (error)
        error->clear();
    if (changed)
        *changed = false;
    return DiscChange(m_host).swapDisc(path, m_host.coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE, error, changed);
}

bool DiscDrive::select(int index, QString* error, bool* changed)
{
    ++m_host.machineEpoch;
    if (error)
        error->clear();
    if (changed)
        *changed = false;
    if (!m_host.gameLoaded)
        return failText(error, "Неверный номер диска.");
    DiscChange change(m_host);
    // The same index means a side for a MegaLD game and a position in the disc list otherwise.
    if (m_host.megaLdLoaded)
        return change.selectSide(index, error, changed);
    return change.selectDisc(index, m_host.coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE, error, changed);
}

bool DiscDrive::insert(QString* error)
{
    const retro_disk_control_callback& disks = m_host.diskControl;
    const QList<CdImage>& discs = m_host.discs;
    const int discIndex = m_host.discIndex;
    CurrentCoreHostScope scope(&m_host);
    if (!disks.get_num_images || !disks.set_eject_state || !disks.get_eject_state || !disks.set_image_index
        || !disks.replace_image_index || !disks.add_image_index || disks.get_num_images() == 0)
        return failText(error, "Ядро не распознало образ Sega CD.");
    // The error is cleared before the first disc operation, so the check at the end concerns this
    // insertion alone.
    clearCoreVfsLastError();
    // The tray opens first, since libretro's disk control changes images only while the disc is
    // ejected.
    if (!disks.set_eject_state(true))
        return failText(error, "Не удалось открыть привод.");
    for (int i = 0; i < discs.size(); ++i) {
        // Slots are added one at a time as they are needed: with three discs and a core that
        // starts with one image, the calls come at i = 1 and i = 2.
        if (disks.get_num_images() <= unsigned(i) && !disks.add_image_index())
            return failText(error, "Не удалось добавить диск.");
        // When the set starts on disc 0, slot 0 keeps the image the core already has there. When
        // it starts on another disc, slot 0 is filled like the rest.
        if (i == 0 && discIndex == 0)
            continue;
        const QByteArray corePath = discs.at(i).corePath.toUtf8();
        const retro_game_info info {corePath.constData(), nullptr, 0, nullptr};
        if (!disks.replace_image_index(unsigned(i), &info))
            return fail(error, translateText(QStringLiteral("Не удалось подключить диск: %1")).arg(discs.at(i).imagePath));
    }
    // Index 0 needs no selection call. If selecting another disc fails, the tray is not asked to
    // close.
    if ((discIndex != 0 && !disks.set_image_index(unsigned(discIndex))) || !disks.set_eject_state(false))
        return failText(error, "Не удалось закрыть привод Sega CD.");
    // The core may report success although a virtual file could not be opened or read, so the
    // recorded error has the last word.
    const QString vfsError = coreVfsLastError();
    return vfsError.isEmpty() || fail(error, vfsError);
}

bool DiscDrive::setTrayOpen(bool open, QString* error, bool* attempted)
{
    ++m_host.machineEpoch;
    const retro_disk_control_callback& disks = m_host.diskControl;
    if (error)
        error->clear();
    if (attempted)
        *attempted = false;
    const bool discLoaded = m_host.gameLoaded && !m_host.discs.isEmpty();
    CurrentCoreHostScope scope(&m_host);
    // A tray already in the wanted position is a success without a call to the core, and attempted
    // stays false.
    if (discLoaded && disks.get_eject_state && disks.get_eject_state() == open)
        return true;
    if (discLoaded && disks.set_eject_state) {
        // Set just before the call, so a failure with attempted true means the core refused, and
        // one with false means there was no disc or no entry point.
        if (attempted)
            *attempted = true;
        if (disks.set_eject_state(open)) {
            m_host.audioBuffer.clear();
            return true;
        }
    }
    return failText(error, "Не удалось изменить состояние привода Sega CD.");
}

// Without a loaded disc or a way to ask, the tray counts as closed.
bool DiscDrive::isTrayOpen() const
{
    const retro_disk_control_callback& disks = m_host.diskControl;
    if (!m_host.gameLoaded || m_host.discs.isEmpty() || !disks.get_eject_state)
        return false;
    CurrentCoreHostScope scope(&m_host);
    return disks.get_eject_state();
}

// Only the discs' own entries go: the BIOS names and hidden paths stay in
// force for the core.
bool DiscDrive::registerVirtualFiles(QString* error)
{
    // A host that has an owner removes nothing and only builds the entries of its own discs.
    if (!m_host.owner) {
        // The closing slash limits the match to the directory itself: a path under a sibling such
        // as cd2 does not start with it.
        const QString discRoot =
            normalizeCorePath(QDir(m_host.dataDirectory).absoluteFilePath(QStringLiteral("cd"))) + u'/';
        // The keys are collected into a list of their own, so that entries can be removed while
        // the loop runs.
        const QStringList paths = virtualFiles().keys();
        for (const QString& path : paths) {
            if (path.startsWith(discRoot))
                unregisterVirtualFile(path);
        }
    }
    // The loop stops at the first failure, with earlier discs registered and later ones not.
    // swapDisc() then restores its list entry, and its rollback registers the set again.
    for (CdImage& disc : m_host.discs) {
        if (!disc.buildVirtualCue(m_host.dataDirectory, error))
            return false;
    }
    return true;
}

unsigned DiscDrive::megaLdSideCount() const
{
    const CoreApiTable& api = m_host.coreApi;
    if (!m_host.gameLoaded || !m_host.megaLdLoaded || !api.megaldSides || !api.megaldSide || !api.megaldSelectSide)
        return 0;
    CurrentCoreHostScope scope(&m_host);
    const unsigned sides = api.megaldSides();
    return sides <= kMaxMegaLdSides ? sides : 0;
}

// A side outside the reported count becomes kInvalidSide: side 2 of 2 gives 0xFFFFFFFF. No index
// that selectSide() accepts equals that value, so it can compare the result directly. With no
// MegaLD side to report and no discs the result is 0.
unsigned DiscDrive::currentIndex() const
{
    const CoreApiTable& api = m_host.coreApi;
    if (m_host.gameLoaded && m_host.megaLdLoaded && api.megaldSides && api.megaldSide && api.megaldSelectSide) {
        CurrentCoreHostScope scope(&m_host);
        const unsigned sides = api.megaldSides();
        const unsigned side = api.megaldSide();
        return sides <= kMaxMegaLdSides && side < sides ? side : kInvalidSide;
    }
    return m_host.discs.isEmpty() ? 0u : unsigned(m_host.discIndex);
}

// The position of a name is the index that select() takes. MegaLD sides repeat the game path, so
// two sides give the same text twice and only the position tells them apart.
QStringList DiscDrive::names() const
{
    QStringList names;
    if (!m_host.gameLoaded)
        return names;
    for (const CdImage& disc : m_host.discs)
        names.append(disc.imagePath);
    if (m_host.discs.isEmpty()) {
        const unsigned sides = megaLdSideCount();
        for (unsigned side = 0; side < sides; ++side)
            names.append(m_host.gamePath);
    }
    return names;
}
