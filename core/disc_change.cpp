/*
 * Carries out a side or disc change and undoes a disc change that fails midway. The disc paths
 * check the request, call keepMachine(), open the tray, hand the core the disc, refresh the
 * identity and cheats, and close the tray. A failure after the tray has opened goes through a
 * rollback, which puts the previous disc back before it loads the saved state. The core's own
 * answer does not settle success: the virtual file error, cleared by keepMachine(), must also
 * still be empty. The MegaLD side path moves no tray and saves no state.
 */
#include "core/disc_change.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/core_host.h"
#include "core/virtual_files.h"
#include "media/cd_image.h"

#include <QDir>

namespace {

constexpr unsigned kMaxMegaLdSides = 16;

QString cd32xHint()
{
    return translateText(QStringLiteral("Для CD32X откройте образ через «Открыть игру»."));
}

} // namespace

bool DiscChange::selectSide(int index, QString* error, bool* changed)
{
    const CoreApiTable& api = m_host.coreApi;
    unsigned sides = 0;
    CurrentCoreHostScope scope(&m_host);
    // The count stays 0 unless all three entry points exist, so the range check below also covers
    // a core without side support.
    if (api.megaldSides && api.megaldSide && api.megaldSelectSide)
        sides = api.megaldSides();
    if (sides < 1 || sides > kMaxMegaLdSides)
        return failText(error, "Это ядро не поддерживает смену сторон MegaLD.");
    if (index < 0 || unsigned(index) >= sides)
        return failText(error, "Неверный номер стороны MegaLD.");
    if (m_host.discDrive().currentIndex() == unsigned(index))
        return true;
    // Acceptance is confirmed by reading the side back; a core that says yes but stays on another
    // side counts as a failure.
    if (api.megaldSelectSide(unsigned(index)) && m_host.discDrive().currentIndex() == unsigned(index)) {
        if (changed)
            *changed = true;
        // Sound buffered before the change is dropped, so that it does not play on after it.
        m_host.audioBuffer.clear();
        return true;
    }
    // Indices start at 0 but the message counts from 1: index 0 is reported as side 1.
    return fail(error, translateText(QStringLiteral("Не удалось выбрать сторону %1 MegaLD.")).arg(index + 1));
}

bool DiscChange::selectDisc(int index, bool x32Active, QString* error, bool* changed)
{
    if (index < 0 || index >= m_host.discs.size())
        return failText(error, "Неверный номер диска.");
    const CdImage& disc = m_host.discs.at(index);
    if (disc.is32xDisc && !x32Active)
        return fail(error, cd32xHint());
    if (!disc.imageChanged(error))
        return false;
    const retro_disk_control_callback& disks = m_host.diskControl;
    // The current disc behind a closed tray is already the wanted result. With the tray open the
    // whole change runs, which ends by closing it on that disc.
    if (index == m_host.discIndex && !m_host.discDrive().isTrayOpen())
        return true;

    const int previous = m_host.discIndex;
    // This has to run before the tray moves, because it records both the console state and the
    // tray position that a rollback returns to.
    keepMachine(changed);
    if (!m_host.discDrive().setTrayOpen(true, error, nullptr))
        return false;
    bool accepted = false;
    {
        CurrentCoreHostScope scope(&m_host);
        accepted = disks.set_image_index && disks.set_image_index(unsigned(index)) && coreVfsLastError().isEmpty();
    }
    if (!accepted)
        return rollBackSelection(previous, QString(), error);
    // The index moves only once the core has accepted the disc. rollBackSelection() compares it
    // with previous to tell whether the identity and cheats must be loaded again.
    m_host.discIndex = index;
    m_host.achievements().forgetGameHash();
    m_host.discIdentity();
    m_host.loadGameCheats();
    QString trayError;
    if (!closeTray(&trayError))
        return rollBackSelection(previous, trayError, error);
    return true;
}

bool DiscChange::swapDisc(const QString& path, bool x32Active, QString* error, bool* changed)
{
    if (!m_host.gameLoaded || m_host.discs.isEmpty())
        return failText(error, "Игра Sega CD не запущена.");
    CdImage incoming;
    if (!incoming.open(path, error))
        return false;
    if (incoming.is32xDisc && !x32Active)
        return fail(error, cd32xHint());
    // The incoming disc's sheet is built before the console is touched. If that fails, registering
    // the loaded discs again is all the undoing needed.
    if (!incoming.buildVirtualCue(m_host.dataDirectory, error)) {
        m_host.discDrive().registerVirtualFiles(nullptr);
        return false;
    }

    keepMachine(changed);
    // This is a copy, not a reference, because the list entry is overwritten below and must be
    // restorable.
    const CdImage outgoing = m_host.discs.at(m_host.discIndex);
    if (!m_host.discDrive().setTrayOpen(true, error, nullptr)) {
        m_host.discDrive().registerVirtualFiles(nullptr);
        return false;
    }
    // game holds only a pointer into this array, so the array has to outlive the core call.
    const QByteArray corePath = QDir::toNativeSeparators(incoming.corePath).toUtf8();
    const retro_game_info game {corePath.constData(), nullptr, 0, nullptr};
    bool accepted = false;
    {
        CurrentCoreHostScope scope(&m_host);
        accepted = m_host.diskControl.replace_image_index
            && m_host.diskControl.replace_image_index(unsigned(m_host.discIndex), &game)
            && coreVfsLastError().isEmpty();
    }
    if (!accepted)
        return rollBackSwap(QString(), false, error);
    // The list entry is replaced before registerVirtualFiles(), which builds its entries from the
    // list.
    m_host.discs[m_host.discIndex] = incoming;
    m_host.achievements().forgetGameHash();
    QString stepError;
    // On failure the outgoing disc returns to the list first, because rollBackSwap() takes the
    // disc to restore from there. The identity has not been refreshed yet, hence false.
    if (!m_host.discDrive().registerVirtualFiles(&stepError)) {
        m_host.discs[m_host.discIndex] = outgoing;
        return rollBackSwap(stepError, false, error);
    }
    m_host.discIdentity();
    m_host.loadGameCheats();
    // By now the identity and cheats are those of the new disc, so the rollback is told to load
    // them again.
    if (!closeTray(&stepError)) {
        m_host.discs[m_host.discIndex] = outgoing;
        return rollBackSwap(stepError, true, error);
    }
    return true;
}

// Clearing the error first means that a later check sees only errors raised by this change. The
// saved state may turn out empty, in which case restoreMachine() leaves the console state alone.
void DiscChange::keepMachine(bool* changed)
{
    clearCoreVfsLastError();
    m_state = m_host.serializeState();
    m_trayWasOpen = m_host.discDrive().isTrayOpen();
    if (changed)
        *changed = true;
}

// The core reads the disc as the tray closes: a virtual file it could not
// open or read fails the change as a refusal does.
bool DiscChange::closeTray(QString* error)
{
    if (!m_host.discDrive().setTrayOpen(false, error, nullptr))
        return false;
    const QString vfsError = coreVfsLastError();
    return vfsError.isEmpty() || fail(error, vfsError);
}

void DiscChange::restoreMachine(bool trayOpen)
{
    if (!m_state.isEmpty())
        m_host.unserializeState(m_state);
    // The tray is set after the state is loaded, so that the requested position is the one that
    // remains.
    CurrentCoreHostScope scope(&m_host);
    if (m_host.diskControl.set_eject_state)
        m_host.diskControl.set_eject_state(trayOpen);
}

// The previous disc goes back in; a later step's reason (the tray that did
// not close) comes before the refusal.
bool DiscChange::rollBackSelection(int previous, const QString& reason, QString* error)
{
    {
        CurrentCoreHostScope scope(&m_host);
        if (m_host.diskControl.set_image_index)
            m_host.diskControl.set_image_index(unsigned(previous));
    }
    // The index differs only if the core took the new disc and the tray then failed to close.
    // After a plain refusal nothing was reloaded, so nothing is reloaded here.
    if (m_host.discIndex != previous) {
        m_host.discIndex = previous;
        m_host.discIdentity();
        m_host.loadGameCheats();
    }
    restoreMachine(m_trayWasOpen);
    const QString refused = translateText(QStringLiteral("Ядро не смогло прочитать выбранный диск."));
    return fail(error, reason.isEmpty() ? refused : reason + u'\n' + refused);
}

// The old disc goes back into the drive, its virtual sheet and tracks
// registered before the core reads them again; reason, when given, is the
// step that failed after the core had taken the new disc.
bool DiscChange::rollBackSwap(const QString& reason, bool identityChanged, QString* error)
{
    m_host.discDrive().registerVirtualFiles(nullptr);
    const CdImage& outgoing = m_host.discs.at(m_host.discIndex);
    const QByteArray corePath = QDir::toNativeSeparators(outgoing.corePath).toUtf8();
    const retro_game_info game {corePath.constData(), nullptr, 0, nullptr};
    bool restored = false;
    {
        CurrentCoreHostScope scope(&m_host);
        restored = m_host.diskControl.replace_image_index
            && m_host.diskControl.replace_image_index(unsigned(m_host.discIndex), &game);
    }
    QString note;
    // The saved state is loaded only when the core has taken back the disc it belongs to.
    // Otherwise the tray is opened and the message says so.
    if (restored) {
        restoreMachine(m_trayWasOpen);
        note = translateText(QStringLiteral("Предыдущий диск восстановлен."));
    } else {
        CurrentCoreHostScope scope(&m_host);
        if (m_host.diskControl.set_eject_state)
            m_host.diskControl.set_eject_state(true);
        note = translateText(QStringLiteral("Привод оставлен открытым."));
    }
    if (identityChanged) {
        m_host.discIdentity();
        m_host.loadGameCheats();
    }
    const QString refused = translateText(QStringLiteral("Не удалось вставить диск. %1")).arg(note);
    return fail(error, reason.isEmpty() ? refused : reason + u'\n' + refused);
}
