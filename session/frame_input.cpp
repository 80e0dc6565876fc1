// The input of each frame: built from the held input in the session's
// atomics, decided by the movie or the TAS project, applied to the console,
// and then taken from the accumulated pointer motion.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "session/emulation_session.h"
#include "session/held_input.h"

#include <QMutexLocker>

namespace {

// Pico configuration bits of a pen driven by the mouse.
constexpr quint32 kPicoMousePen = 0x600;
constexpr int kPicoPenByte = 2;
constexpr int kPicoButtonByte = 3;

bool isMouseLikeDevice(int kind)
{
    return kind == 4 || kind == 6;
}

bool bit(quint32 word, int index)
{
    return ((word >> index) & 1) != 0;
}

// Replaces the word by what update makes of it while its generation still
// is the one the frame saw.
template <typename Update>
void updateSameGeneration(std::atomic<quint64>& word, quint32 generation, Update update)
{
    quint64 seen = word.load();
    // A failed exchange reloads seen, so the generation check and the update run again on the
    // fresh word and motion added meanwhile is kept. A changed generation ends the loop without a
    // write.
    while (HeldInput::motionGeneration(seen) == generation && !word.compare_exchange_weak(seen, update(seen))) {
    }
}

} // namespace

// Returns a copy, so the pad bits assembleLocalInput merges in do not stick in the held record.
std::array<quint8, 32> SessionRunLoop::heldPicoRecord()
{
    const QMutexLocker locker(&session.picoLock);
    return session.picoInput;
}

FrameInput SessionRunLoop::assembleLocalInput()
{
    FrameInput input;
    const quint32 picoProfile = coreHost.gameLoaded ? coreHost.picoProfile : 0;
    const quint32 pad0 = session.padWords[0].load() & 0xFFFF;
    if (picoProfile != 0) {
        input.pico = heldPicoRecord();
        input.pico[0] = 1;
        // Pad bits 4 to 7 join the low half of the button byte: a pad word of 0x90 adds 0x09.
        input.pico[kPicoButtonByte] |= quint8((pad0 & 0xFF) >> 4);
        if (bit(pad0, 0))
            input.pico[kPicoPenByte] |= 0x08;
        if (bit(pad0, 8))
            input.pico[kPicoPenByte] |= 0x01;
    }
    for (int port = 0; port < FrameInput::kPadCount; ++port)
        input.pads[port] = quint16(session.padWords[port].load() & 0xFFFF);

    const bool mousePen = (picoProfile & kPicoMousePen) != 0;
    for (int slot = 0; slot < FrameInput::kDeviceCount; ++slot) {
        pointerIsRelative[slot] =
            isMouseLikeDevice(coreHost.effectivePortDevice(quint32(slot))) || (slot == 0 && mousePen);
        if (pointerIsRelative[slot]) {
            // The word is kept exactly as read, because consumePointerMotion subtracts this motion
            // and compares this generation. A second read could pick up motion the frame did not
            // use.
            usedPointerWords[slot] = session.pointerMotion[slot].load();
            input.devices[slot] = HeldInput::frameMotion(usedPointerWords[slot]);
        } else {
            input.devices[slot] = session.pointerAim[slot].load();
        }
    }
    if (mousePen) {
        // The low 32 bits of slot 0 go lowest byte first into bytes 4 to 7: 0x00050003 is stored
        // as 03 00 05 00.
        const quint32 pen = quint32(input.devices[0]);
        for (int byte = 0; byte < 4; ++byte)
            input.pico[4 + byte] = quint8(pen >> (8 * byte));
        // This assignment discards the pen bits merged above and uses other positions: pad bit 1
        // gives 0x01, bit 0 gives 0x02 and bit 8 gives 0x04, so a pad word of 0x101 yields 0x06.
        input.pico[kPicoPenByte] = quint8(bit(pad0, 1) | bit(pad0, 0) << 1 | bit(pad0, 8) << 2);
    }
    return input;
}

bool SessionRunLoop::prepareFrameInput()
{
    frameInput = assembleLocalInput();
    // A network frame leaves here and reaches none of the script, movie or motion steps below.
    if (networkMode != 0)
        return netplay.synchronizeInput(frameInput);
    QString error;
    MovieInput live = movieInputOf(frameInput);
    if (!tasController.projectOpen())
        scriptBridge.runInputPass(live);
    const bool accepted = tasController.projectOpen()
        ? tasController.recordFrameInput(frameInput, &error, frameRecord)
        : movieSession.processFrameInput(live, error, &frameRecord);
    if (!accepted) {
        refusedFrameInput(error);
        return false;
    }
    // Runs only after the input was accepted; on a refusal the motion and the Pico one-shots stay
    // pending.
    consumePointerMotion(frameInput);
    scriptBridge.armFrameHooks();
    if (inputDisplayEnabled)
        inputSnapshot = coreHost.portInputSnapshot(true);
    return true;
}

// A movie or TAS project that cannot supply the input pauses the game; a
// recording keeps what was recorded.
void SessionRunLoop::refusedFrameInput(const QString& error)
{
    QString text = error;
    if (tasController.projectOpen())
        tasNotice = error;
    paused = true;
    session.frameAdvanceHeld.exchange(0);
    resetAudioOutput();
    emit session.pausedChanged(true);
    // An empty error skips both the stop and the message, so a recording stays open and the game
    // merely pauses.
    if (movieSession.mode == MovieSession::Recording && !error.isEmpty()) {
        QString stopError;
        if (movieSession.stop(false, stopError)) {
            achievements->reset();
            achievements->refreshState();
            text += translateText(QStringLiteral("\nЗаписанная часть записи сохранена; игра оставлена на паузе."));
        } else {
            text += QLatin1Char('\n') + stopError;
        }
    }
    if (!text.isEmpty())
        emit session.errorOccurred(text);
}

void SessionRunLoop::consumePointerMotion(const FrameInput& input)
{
    const quint32 picoProfile = coreHost.gameLoaded ? coreHost.picoProfile : 0;
    if (picoProfile != 0) {
        const QMutexLocker locker(&session.picoLock);
        // A one-shot is cleared only while the held value still equals the one this frame used. A
        // different page or selection stored since then waits for a later frame.
        if (session.picoInput[HeldInput::kPicoPageByte] == input.pico[HeldInput::kPicoPageByte])
            session.picoInput[HeldInput::kPicoPageByte] = HeldInput::kPicoNoPage;
        if (session.picoInput[HeldInput::kPicoSelectionByte] == input.pico[HeldInput::kPicoSelectionByte])
            session.picoInput[HeldInput::kPicoSelectionByte] = 0;
    }
    for (int slot = 0; slot < FrameInput::kDeviceCount; ++slot) {
        // An absolute aim is a position, not an amount to use up.
        if (!pointerIsRelative[slot])
            continue;
        const quint64 used = HeldInput::frameMotion(usedPointerWords[slot]);
        const int usedX = HeldInput::motionX(used);
        const int usedY = HeldInput::motionY(used);
        // Subtracting instead of zeroing keeps motion that arrived after the frame was built: with
        // 5 used and 8 now held, 3 remain.
        updateSameGeneration(session.pointerMotion[slot], HeldInput::motionGeneration(usedPointerWords[slot]),
                             [usedX, usedY](quint64 word) {
                                 return HeldInput::packMotion(HeldInput::motionX(word) - usedX,
                                                              HeldInput::motionY(word) - usedY,
                                                              HeldInput::motionGeneration(word));
                             });
    }
}
