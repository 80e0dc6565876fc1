// The graphics and audio channel windows, and the video layers, audio
// channels, channel gains and backdrop colour they set in the session.
#include "ui/main_window.h"

#include "debug/ui/debug_audio_dialog.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "debug/ui/debug_memory_dialog.h"
#include "ui/session_port.h"

#include <QAction>
#include <QColor>

namespace {

// Channel numbers run from 0 to 39, so a mask of them needs more than 32 bits, hence the
// qulonglong masks and the 64-bit shift in applyChannelGain.
constexpr int kChannels = 40;
constexpr int kFullGain = 100;

} // namespace

// The window is built on the first call and kept for later ones, so its signals are connected
// once. Connecting them again on each opening would run every handler several times per change.
void MainWindow::showGraphicsWindow()
{
    if (!debugGraphicsDialog) {
        debugGraphicsDialog = new DebugGraphicsDialog(this);
        connect(debugGraphicsDialog, &DebugGraphicsDialog::inspectionChanged, this, &MainWindow::scheduleDebugRefresh);
        connect(debugGraphicsDialog, &DebugGraphicsDialog::memoryRequested, this, [this](uint domain, uint offset) {
            ensureDebugMemoryDialog()->showDomain(domain, offset);
        });
        connect(debugGraphicsDialog, &DebugGraphicsDialog::maskChanged, this, &MainWindow::applyGraphicsMask);
        connect(debugGraphicsDialog, &DebugGraphicsDialog::backdropChanged, this, &MainWindow::applyBackdrop);
    }
    refreshDebugTools();
    debugGraphicsDialog->show();
    debugGraphicsDialog->raise();
    debugGraphicsDialog->activateWindow();
}

void MainWindow::showAudioWindow()
{
    if (!debugAudioDialog) {
        debugAudioDialog = new DebugAudioDialog(this);
        connect(debugAudioDialog, &DebugAudioDialog::inspectionChanged, this, &MainWindow::scheduleDebugRefresh);
        connect(debugAudioDialog, &DebugAudioDialog::maskChanged, this, &MainWindow::applyAudioMask);
        connect(debugAudioDialog, &DebugAudioDialog::gainChanged, this, &MainWindow::applyChannelGain);
    }
    refreshDebugTools();
    debugAudioDialog->show();
    debugAudioDialog->raise();
    debugAudioDialog->activateWindow();
}

// What the loaded game offers; a game without any resets the choices.
void MainWindow::applyDebugControls(uint videoAvailable, qulonglong audioAvailable, bool firecore)
{
    // The comparison has to come before the assignments below, which overwrite the old values.
    const bool masksChanged = videoAvailable != videoLayersAvailable || audioAvailable != audioChannelsAvailable;
    const bool changed = masksChanged || firecore != firecoreHardware;
    videoLayersAvailable = videoAvailable;
    audioChannelsAvailable = audioAvailable;
    firecoreHardware = firecore;
    if (videoAvailable != 0 || audioAvailable != 0) {
        // Choices survive a change of offer only where the layer or channel still exists: disabled
        // 0b110 against available 0b011 leaves 0b010.
        videoLayersDisabled &= videoAvailable;
        audioChannelsDisabled &= audioAvailable;
        if (!changed)
            return;
    } else {
        videoLayersDisabled = 0;
        audioChannelsDisabled = 0;
        // Gains return to 100 only in this branch; while anything is offered they carry over.
        channelGains.fill(kFullGain);
    }
    refreshDebugTools();
}

// A set bit means a layer is switched off. Bits outside the offer are dropped, so 0x0F against
// available 0x05 stores 0x05, and hardcore mode forces 0, which leaves every layer on.
void MainWindow::applyGraphicsMask(uint disabled)
{
    if (loading)
        return;
    // The session receives both masks in one call, so the audio mask is trimmed here too.
    audioChannelsDisabled &= audioChannelsAvailable;
    videoLayersDisabled = hardcoreActive ? 0 : disabled & videoLayersAvailable;
    refreshDebugTools();
    sendDebugMasks();
}

void MainWindow::applyAudioMask(qulonglong disabled)
{
    if (loading)
        return;
    audioChannelsDisabled = disabled & audioChannelsAvailable;
    // An audio change also clears the disabled layers in hardcore mode, since sendDebugMasks
    // passes them along.
    videoLayersDisabled = hardcoreActive ? 0 : videoLayersDisabled & videoLayersAvailable;
    refreshDebugTools();
    sendDebugMasks();
}

void MainWindow::sendDebugMasks()
{
    if (loading || (videoLayersAvailable == 0 && audioChannelsAvailable == 0))
        return;
    session->setDebugMasks(videoLayersDisabled, audioChannelsDisabled);
}

void MainWindow::applyBackdrop(uint rgb)
{
    if (loading)
        return;
    // Keeps the three colour bytes and drops the alpha: 0xFF102030 becomes 0x102030.
    backdropColour = rgb & 0xFFFFFF;
    session->setDebugBackdropColor(backdropColour);
    refreshDebugTools();
}

void MainWindow::applyChannelGain(uint channel, uint percent)
{
    // The range test must stay first: it guards the shift, undefined from 64 up, as well as the
    // index below.
    if (channel >= kChannels || loading || !(audioChannelsAvailable & (quint64(1) << channel)))
        return;
    channelGains[channel] = int(percent);
    session->setDebugChannelGain(channel, percent);
}

// The menu entries and the windows follow the layers and channels offered.
void MainWindow::updateLayerWindows()
{
    const bool enabled = !loading && !videoExporting;
    // An entry is hidden when the game offers nothing for it, and merely greyed out during loading
    // or a video export. Hardcore mode greys out graphics but not audio.
    debugGraphicsAction->setVisible(videoLayersAvailable != 0);
    debugGraphicsAction->setEnabled(enabled && !hardcoreActive);
    debugAudioAction->setVisible(audioChannelsAvailable != 0);
    debugAudioAction->setEnabled(enabled);
    // Null until the window is first opened.
    if (debugGraphicsDialog)
        debugGraphicsDialog->setHardware(videoLayersAvailable, videoLayersDisabled, hardcoreActive, enabled,
                                         QColor(QRgb(backdropColour)), firecoreHardware);
    if (debugAudioDialog)
        debugAudioDialog->setChannels(audioChannelsAvailable, audioChannelsDisabled, enabled, channelGains);
}
