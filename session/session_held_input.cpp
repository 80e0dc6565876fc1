// The held input and continuous settings: atomics that the GUI and audio
// threads overwrite and the run loop reads every pass.
#include "session/emulation_session.h"

#include "platform/monotonic_clock.h"
#include "session/held_input.h"

#include <QMutexLocker>

#include <cstring>

namespace {

constexpr quint32 kPortCount = 8;
constexpr quint32 kPointerSlots = 3;
constexpr quint32 kButtonBits = 16;

// Replaces the word by what update makes of it, retrying while another
// thread changed it in between.
template <typename Update>
void updateWord(std::atomic<quint64>& word, Update update)
{
    // A failed exchange reloads seen with the current word, so update runs again on fresh data. It
    // may run several times and must have no side effects.
    quint64 seen = word.load();
    while (!word.compare_exchange_weak(seen, update(seen))) {
    }
}

} // namespace

void EmulationSession::setPadState(quint32 port, quint32 mask)
{
    if (port >= kPortCount)
        return;
    // Replaces all sixteen buttons at once, unlike setPadButton, which leaves the other bits as
    // they are.
    padWords[port].exchange(mask & 0xFFFF);
}

void EmulationSession::setPadButton(quint32 port, quint32 bit, bool pressed)
{
    if (port >= kPortCount || bit >= kButtonBits)
        return;
    // The range check above keeps the shift within the pad's sixteen bits: bit 3 gives the mask 8.
    const quint32 mask = quint32(1) << bit;
    if (pressed)
        padWords[port].fetch_or(mask);
    else
        padWords[port].fetch_and(~mask);
}

void EmulationSession::setGunAim(quint32 slot, int x, int y, quint8 offscreen)
{
    if (slot >= kPointerSlots)
        return;
    pointerAim[slot].exchange(HeldInput::gunAimWord(x, y, offscreen));
}

void EmulationSession::setAnalogAxis(quint32 slot, int value)
{
    if (slot >= kPointerSlots)
        return;
    // Shares its word with setGunAim, so for one slot the later of the two calls wins.
    pointerAim[slot].exchange(HeldInput::analogAxisWord(value));
}

void EmulationSession::addPointerMotion(quint32 slot, int dx, int dy)
{
    if (slot >= kPointerSlots)
        return;
    // Motion adds up instead of being replaced, so it needs the retry loop: two moves arriving
    // together both count.
    updateWord(pointerMotion[slot], [dx, dy](quint64 word) { return HeldInput::addMotion(word, dx, dy); });
}

void EmulationSession::bumpInputGeneration()
{
    // Because both sides go through updateWord, a motion added at the same moment lands either
    // before the reset or on top of the reset word, never on a stale one.
    for (std::atomic<quint64>& word : pointerMotion)
        updateWord(word, &HeldInput::resetMotion);
}

void EmulationSession::clearHeldInput()
{
    // Clears pads and pointer motion only; the aim words, the Pico record and the held flags keep
    // their values.
    for (std::atomic<quint32>& pad : padWords)
        pad.exchange(0);
    bumpInputGeneration();
}

void EmulationSession::setSpeedPercent(int percent)
{
    speedPercent.exchange(HeldInput::clampSpeedPercent(percent));
}

void EmulationSession::setRewindEnabled(bool on)
{
    rewindEnabled.exchange(on ? 1 : 0);
}

void EmulationSession::setRewindAudio(bool on)
{
    rewindAudio.exchange(on ? 1 : 0);
}

void EmulationSession::setRewindSpeed(bool accelerating, int factor)
{
    rewindStepFactor.exchange(HeldInput::rewindStepFactor(accelerating, factor));
}

void EmulationSession::setRewindMemoryMiB(int mib)
{
    rewindMemoryMiB.exchange(HeldInput::clampRewindMemoryMiB(mib));
}

void EmulationSession::setSuspendHeld(bool held)
{
    suspendHeld.exchange(held ? 1 : 0);
}

void EmulationSession::setStepBackHeld(bool held)
{
    stepBackHeld.exchange(held ? 1 : 0);
}

void EmulationSession::setSpriteHintEnabled(bool on)
{
    spriteHintEnabled.exchange(on ? 1 : 0);
}

// The receipt time goes last: the pacer judges the other three by it.
void EmulationSession::onAudioClockFeedback(qint64 queuedUsecs, qint64 targetUsecs, bool available)
{
    audioQueuedUsecs.exchange(queuedUsecs);
    audioTargetUsecs.exchange(targetUsecs);
    audioFeedbackValid.exchange(available ? 1 : 0);
    audioFeedbackTime.exchange(vc::platform::monotonicNanoseconds());
}

void EmulationSession::setPicoInput(const QByteArray& record)
{
    // The check must come first, because the copy below reads picoInput.size() bytes whatever the
    // record's length.
    if (!HeldInput::isValidPicoRecord(record))
        return;
    const QMutexLocker locker(&picoLock);
    // Saved before the copy overwrites them, so that a page or selection not yet consumed is not
    // lost to the next record.
    const quint8 pendingPage = picoInput[HeldInput::kPicoPageByte];
    const quint8 pendingSelection = picoInput[HeldInput::kPicoSelectionByte];
    std::memcpy(picoInput.data(), record.constData(), picoInput.size());
    // A record without a page keeps the earlier one: with page 3 pending, a record holding
    // kPicoNoPage leaves 3 in place. The selection below follows the same rule, with 0 as its
    // empty value.
    if (picoInput[HeldInput::kPicoPageByte] == HeldInput::kPicoNoPage)
        picoInput[HeldInput::kPicoPageByte] = pendingPage;
    if (picoInput[HeldInput::kPicoSelectionByte] == 0)
        picoInput[HeldInput::kPicoSelectionByte] = pendingSelection;
}
