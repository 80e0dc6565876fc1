// The core's disk control: every disc of a Sega CD game handed to the core,
// the drive tray, the discs' virtual files, what the menus list, and the
// entry of disc and side changes (DiscChange does the work).
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/disc_change.h"
#include "core/virtual_files.h"
#include "media/cd_image.h"

#include <QDir>

namespace {

// A core that reports more sides than this is treated as giving no usable count.
constexpr unsigned kMaxMegaLdSides = 16;
constexpr unsigned kInvalidSide = 0xFFFFFFFFu;

} // namespace

bool CoreHost::swapDisc(const QString& path, QString* error, bool* changed)
{
    // Counts every attempt, including those that fail.
    ++machineEpoch;
    if (error)
        error->clear();
    if (changed)
        *changed = false;
    return DiscChange(*this).swapDisc(path, coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE, error, changed);
}

bool CoreHost::selectDisc(int index, QString* error, bool* changed)
{
    ++machineEpoch;
    if (error)
        error->clear();
    if (changed)
        *changed = false;
    if (!gameLoaded)
        return failText(error, "Неверный номер диска.");
    DiscChange change(*this);
    // For this kind of game the index is a side, not a disc, and the 32X flag plays no part.
    if (megaLdLoaded)
        return change.selectSide(index, error, changed);
    return change.selectDisc(index, coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE, error, changed);
}

bool CoreHost::insertDisc(QString* error)
{
    const retro_disk_control_callback& disks = diskControl;
    CurrentCoreHostScope scope(this);
    // All six callbacks are needed below, and at least one image must already be in the core.
    if (!disks.get_num_images || !disks.set_eject_state || !disks.get_eject_state || !disks.set_image_index
        || !disks.replace_image_index || !disks.add_image_index || disks.get_num_images() == 0)
        return failText(error, "Ядро не распознало образ Sega CD.");
    // The last error is read at the end, so one left from earlier work would fail this insertion.
    clearCoreVfsLastError();
    // The disk control interface allows changes to the image list while the tray is open, so
    // everything up to the close depends on this.
    if (!disks.set_eject_state(true))
        return failText(error, "Не удалось открыть привод.");
    for (int i = 0; i < discs.size(); ++i) {
        // Adds the slots the core lacks: with three discs and one image reported, the passes for i
        // = 1 and i = 2 each add one.
        if (disks.get_num_images() <= unsigned(i) && !disks.add_image_index())
            return failText(error, "Не удалось добавить диск.");
        // The first image stays as the core has it when that disc is the current one.
        if (i == 0 && discIndex == 0)
            continue;
        // Must outlive the call below, because info just points into it.
        const QByteArray corePath = discs.at(i).corePath.toUtf8();
        const retro_game_info info {corePath.constData(), nullptr, 0, nullptr};
        if (!disks.replace_image_index(unsigned(i), &info))
            return fail(error, translateText(QStringLiteral("Не удалось подключить диск: %1")).arg(discs.at(i).imagePath));
    }
    // The index is set before the tray closes, and skipped for disc 0.
    if ((discIndex != 0 && !disks.set_image_index(unsigned(discIndex))) || !disks.set_eject_state(false))
        return failText(error, "Не удалось закрыть привод Sega CD.");
    // A file error can occur although every callback succeeded, so it is checked once the tray is
    // closed.
    const QString vfsError = coreVfsLastError();
    return vfsError.isEmpty() || fail(error, vfsError);
}

bool CoreHost::setCdTrayOpen(bool open, QString* error, bool* attempted)
{
    ++machineEpoch;
    if (error)
        error->clear();
    if (attempted)
        *attempted = false;
    const bool discLoaded = gameLoaded && !discs.isEmpty();
    CurrentCoreHostScope scope(this);
    // A tray already in the wanted state is a success with attempted left false.
    if (discLoaded && diskControl.get_eject_state && diskControl.get_eject_state() == open)
        return true;
    if (discLoaded && diskControl.set_eject_state) {
        // Set before the call, so a refusal by the core still counts as an attempt.
        if (attempted)
            *attempted = true;
        if (diskControl.set_eject_state(open)) {
            // Sound queued before the tray moved is dropped.
            audioBuffer.clear();
            return true;
        }
    }
    return failText(error, "Не удалось изменить состояние привода Sega CD.");
}

bool CoreHost::isCdTrayOpen() const
{
    if (!gameLoaded || discs.isEmpty() || !diskControl.get_eject_state)
        return false;
    CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
    return diskControl.get_eject_state();
}

// Only the discs' own entries go: the BIOS names and hidden paths stay in
// force for the core.
bool CoreHost::registerDiscVirtualFiles(QString* error)
{
    // A host with an owner removes no entries and goes straight to building its own cues.
    if (!owner) {
        // The closing slash keeps a sibling such as cd2 from matching the prefix.
        const QString discRoot = normalizeCorePath(QDir(dataDirectory).absoluteFilePath(QStringLiteral("cd"))) + u'/';
        // Works on a copy of the keys, since entries are removed during the loop.
        const QStringList paths = virtualFiles().keys();
        for (const QString& path : paths) {
            if (path.startsWith(discRoot))
                unregisterVirtualFile(path);
        }
    }
    for (CdImage& disc : discs) {
        if (!disc.buildVirtualCue(dataDirectory, error))
            return false;
    }
    return true;
}

unsigned CoreHost::megaLdSideCount() const
{
    if (!gameLoaded || !megaLdLoaded || !coreApi.megaldSides || !coreApi.megaldSide || !coreApi.megaldSelectSide)
        return 0;
    CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
    const unsigned sides = coreApi.megaldSides();
    // An excessive count becomes 0, so discNames() then lists no sides.
    return sides <= kMaxMegaLdSides ? sides : 0;
}

unsigned CoreHost::currentDiscIndex() const
{
    if (gameLoaded && megaLdLoaded && coreApi.megaldSides && coreApi.megaldSide && coreApi.megaldSelectSide) {
        CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
        const unsigned sides = coreApi.megaldSides();
        const unsigned side = coreApi.megaldSide();
        // A side at or past the count gives kInvalidSide rather than 0, which would name the first
        // side.
        return sides <= kMaxMegaLdSides && side < sides ? side : kInvalidSide;
    }
    return discs.isEmpty() ? 0u : unsigned(discIndex);
}

QStringList CoreHost::discNames() const
{
    QStringList names;
    if (!gameLoaded)
        return names;
    for (const CdImage& disc : discs)
        names.append(disc.imagePath);
    // The sides share one file, so its path is repeated per side: two sides give two equal names,
    // and the position in the list is the side number.
    if (discs.isEmpty()) {
        const unsigned sides = megaLdSideCount();
        for (unsigned side = 0; side < sides; ++side)
            names.append(gamePath);
    }
    return names;
}
