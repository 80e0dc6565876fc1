// What movies ask of the core host: one frame's recorded input, and the way
// back to the session a failed movie start interrupted.
#include "core/core_host.h"

#include "app/failure.h"
#include "recording/movie_input.h"

namespace {

// Devices listed here get their two values through setAnalog(); the others get a position and a
// flag through setPointer().
bool takesAnalogMotion(PortDeviceKind kind)
{
    return kind == PortDeviceMdMouse || kind == PortDeviceSmsPaddle || kind == PortDeviceSportsPad;
}

} // namespace

void CoreHost::applyMovieInput(const MovieInput& input)
{
    // Bit 0 asks for a reset. It comes first so that the frame's input is set on the machine after
    // the reset.
    if (input.events & 1)
        reset();
    setPicoInput(input.extension);
    for (quint32 port = 0; port < input.buttons.size(); ++port)
        setPadButtons(port, input.buttons[port]);
    for (quint32 slot = 0; slot < input.devices.size(); ++slot) {
        const quint64 word = input.devices[slot];
        // Bits 0 to 15 hold x and 16 to 31 hold y, both signed; bit 32 is the pointer flag. The
        // word 0x10005FFFF gives x = -1, y = 5 and flag 1.
        const int x = qint16(word & 0xFFFF);
        const int y = qint16((word >> 16) & 0xFFFF);
        if (takesAnalogMotion(effectivePortDevice(slot)))
            setAnalog(slot, x, y);
        else
            setPointer(slot, x, y, quint8((word >> 32) & 1));
    }
}

void CoreHost::restorePreviousSession(const QByteArray& savedState, unsigned discIndex, bool powerCycleFirst,
                                      QString& error)
{
    // Holds the first failure only. Later steps still run after one fails, so as much of the
    // session as possible comes back.
    QString failure;
    QString stepError;
    if (!applyOptionSet(&stepError, false))
        failure = stepError;
    if (gameLoaded) {
        // Disc and power cycle come before the state load, as a restart after it would throw the
        // loaded state away.
        if (discNames().size() > 1 && currentDiscIndex() != discIndex) {
            bool changed = false;
            if (!selectDisc(int(discIndex), &stepError, &changed) && failure.isEmpty())
                failure = stepError;
        }
        if (powerCycleFirst && !powerCycle(&stepError, false) && failure.isEmpty())
            failure = stepError;
    }
    if (!loadMovieStartState(savedState, &stepError, false) && failure.isEmpty())
        failure = stepError;
    // Cleared only after the load, and also when a step failed, so the console never stays in
    // movie mode. The failure is appended, keeping the caller's own message in front.
    movieActive = false;
    if (!failure.isEmpty())
        error += translateText(QStringLiteral("\nНе удалось восстановить прежнюю сессию: %1")).arg(failure);
}
