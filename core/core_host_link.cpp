// The console's side of the link cable: the user's switch, and what the
// rest of the host asks of the cable (LinkCable does the work).
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/link_cable.h"
#include "core/link_pair_state.h"

namespace {

constexpr int kLinkCableDiscontinuity = 6;

} // namespace

bool CoreHost::setLinkCable(bool on, QString* error)
{
    // The epoch moves on at each call, including those that are refused or find nothing to change.
    ++machineEpoch;
    if (error)
        error->clear();
    if (owner)
        return fail(error, QStringLiteral("A cable peer cannot own another console"));

    // Shared by the ordinary switch-off and by a failed switch-on. In the second case the power
    // cycle may already have unloaded the game, so controllers and the recording contract are
    // touched only if one is still loaded.
    const auto switchOff = [this] {
        disconnectLinkCable();
        linkCableEnabled = false;
        // The set of ports in use changes with the cable, so no button may stay held across the
        // switch.
        for (ControllerPort& port : controllerPorts)
            port.padButtons = 0;
        if (gameLoaded) {
            applyControllers(true);
            updateRecordingContract();
        }
        m_debugger.release(true);
    };
    if (!on) {
        if (!linkCableEnabled)
            return true;
        // The debugger's captures are ended before the cable is taken apart, while the pair they
        // were recording is still there.
        m_debugger.markDiscontinuity(kLinkCableDiscontinuity);
        m_debugger.disarmTraceExceptionStop();
        m_debugger.stopTraceCapture();
        m_debugger.resetTraceHistory();
        m_debugger.stopCoverageCapture();
        switchOff();
        return true;
    }

    if (effectiveMultitap() != MultitapNone)
        return fail(error, translateText(QStringLiteral("Отключите мультиадаптер перед включением Link Cable.")));
    // Already on counts as done if there is no game to link or the link exists. If the switch is
    // on with a game but no link, the code goes on and tries to connect again.
    if (linkCableEnabled && (!gameLoaded || linkContext))
        return true;
    // With a game everything that can refuse without a peer is checked
    // before the power cycle, so that a refusal keeps the game running.
    if (gameLoaded && !LinkCable::precheck(*this, error))
        return false;
    m_debugger.markDiscontinuity(kLinkCableDiscontinuity);
    m_debugger.disarmTraceExceptionStop();
    m_debugger.stopTraceCapture();
    m_debugger.resetTraceHistory();
    m_debugger.stopCoverageCapture();
    // Set before the power cycle, because restoreRunningCartridge() connects the cable only if it
    // finds this flag on.
    linkCableEnabled = true;
    // Without a game there is nothing to restart or connect, so only the switch is remembered.
    if (!gameLoaded)
        return true;
    if (powerCycle(error, true))
        return true;
    // The flag is taken back so that it does not claim a cable that failed to connect; the error
    // text stays as powerCycle() left it.
    switchOff();
    return false;
}

bool CoreHost::connectLinkCable(QString* error)
{
    return LinkCable::connect(*this, error);
}

void CoreHost::disconnectLinkCable()
{
    LinkCable::disconnect(*this);
}

bool CoreHost::linkCableSupported()
{
    return LinkCable::supported(*this);
}

void CoreHost::runLinkedFrame(bool video, bool audio)
{
    // Without a link context this does nothing, not even run this console alone;
    // runFrameUnchecked() chooses between the two.
    if (linkContext)
        linkContext->runFrame(video, audio);
}

// Both cores' ports are disconnected around the reset of each console.
void CoreHost::resetLinked()
{
    // reset() comes here whenever a peer exists. If the pair has no link context, only this
    // console is reset.
    if (!linkContext) {
        if (gameLoaded)
            resetConsole();
        return;
    }
    linkContext->disconnectPorts();
    spriteHintFrame = QImage();
    resetConsole();
    {
        // The peer goes through its whole reset(), so its epoch, frame counter and debugger are
        // renewed as well, which resetConsole() alone would not do.
        CurrentCoreHostScope scope(peer.get());
        peer->reset();
    }
    linkContext->connectPorts(false);
}

const QImage& CoreHost::consoleFrameImage(int console) const
{
    // Consoles count from 1 here, unlike in CoreInspection, where the primary is 0. A number other
    // than 2, or a missing peer, gives this console's picture.
    if (const QImage* suspended = m_debugger.suspendedFrameImage(console == 2 ? 2 : 1))
        return *suspended;
    if (console == 2 && peer)
        return peer->frameImage();
    return frameImage();
}

double CoreHost::consoleAspectRatio(int console) const
{
    if (console == 2 && peer)
        return peer->aspectRatio();
    return aspectRatio();
}

QByteArray CoreHost::saveLinkedState()
{
    const qint64 size = LinkPairState::size(*this);
    if (size == 0)
        return {};
    // The bytes need no clearing since the write is to fill them; if it fails, the whole buffer is
    // dropped and the result is empty, as for size 0.
    QByteArray blob(qsizetype(size), Qt::Uninitialized);
    if (!LinkPairState::write(*this, blob.data(), size))
        return {};
    return blob;
}

bool CoreHost::restoreLinkedState(const QByteArray& blob, bool rollBack)
{
    return LinkPairState::restore(*this, blob.constData(), blob.size(), rollBack);
}
