/*
 * Runs the beforeframe handlers ahead of a frame, then folds the overrides the scripts hold into
 * that frame's MovieInput. The handlers all run before the first merge, and scripts whose handler
 * failed are removed in between, so that their overrides stay out of the input. The merge follows
 * list order: where two scripts claim the same bit, the later one wins.
 */
#include "scripting/script_host.h"

#include "core/core_host.h"
#include "scripting/script_calls.h"
#include "scripting/script_library.h"

namespace {

constexpr int kPortRecordBytes = 10;
// Pico fields that apply to one frame only: page, dx, dy, word.
constexpr std::array<int, 6> kOneShotPicoBytes {1, 12, 13, 14, 15, 19};

void setBit(quint8& byte, quint8 bit, bool on)
{
    byte = on ? quint8(byte | bit) : quint8(byte & ~bit);
}

} // namespace

void ScriptHost::runBeforeFrame(CoreHost& coreHost, quint64 frame, MovieInput& input)
{
    if (!hasActiveScripts() || !m_context.inputOverridesAllowed)
        return;
    m_runtime->clearCaches();
    // Failures are only noted here, because removing a script would change the list this loop
    // walks.
    std::array<ScriptInstance*, kMaxScripts> failed {};
    size_t failures = 0;
    for (const auto& script : m_runtime->scripts) {
        // -2 is LUA_NOREF, no handler; such a script still takes part in the merge below.
        if (script->handlers[BeforeFrameEvent] == -2)
            continue;
        script->coreHost = &coreHost;
        if (runEventStep(*script, BeforeFrameEvent, frame, 0, &input) && failures < failed.size())
            failed[failures++] = script.get();
        script->coreHost = nullptr;
    }
    for (size_t i = 0; i < failures; ++i)
        removeScript(failed[i]);
    if (!hasActiveScripts())
        return;
    const bool picoLoaded = coreHost.gameLoaded && coreHost.picoProfile != 0;
    for (const auto& script : m_runtime->scripts)
        mergeOverrides(*script, coreHost, input, picoLoaded);
}

void ScriptHost::mergeOverrides(ScriptInstance& script, CoreHost& coreHost, MovieInput& input, bool picoLoaded)
{
    ScriptHardwareSnapshot& hardware = m_runtime->hardware;
    bool playerOneApplied = false;
    for (size_t p = 0; p < script.players.size(); ++p) {
        const PlayerInputOverride& player = script.players[p];
        if (player.buttonMask == 0 && player.deviceMask == 0)
            continue;
        if (!hardware.portDevicesFresh) {
            hardware.portDevices = m_probe.portDevices(coreHost);
            hardware.portDevicesFresh = true;
        }
        // The override applies only while the port reports the device it was made for; index 2 is
        // compared with byte 20.
        if (player.device != hardware.portDevices[p * kPortRecordBytes])
            continue;
        input.buttons[p] = quint16((input.buttons[p] & ~player.buttonMask) | player.buttonValues);
        if (player.deviceMask != 0 && p < input.devices.size())
            input.devices[p] = (input.devices[p] & ~player.deviceMask) | player.deviceValues;
        playerOneApplied = playerOneApplied || p == 0;
    }
    if (!picoLoaded)
        return;
    std::array<quint8, 32>& block = input.extension;
    if (playerOneApplied) {
        const PlayerInputOverride& one = script.players[0];
        // Button bits 4 to 7 land on bits 0 to 3: mask 0x0030 with values 0x0010 gives keyMask
        // 0x03, so bit 0 is set and bit 1 cleared.
        const quint8 keyMask = quint8((one.buttonMask >> 4) & 0x0F);
        block[3] = quint8((block[3] & ~keyMask) | ((one.buttonValues >> 4) & keyMask));
        if (one.buttonMask & 0x0001)
            setBit(block[2], 0x08, one.buttonValues & 0x0001);
        if (one.buttonMask & 0x0100)
            setBit(block[2], 0x01, one.buttonValues & 0x0100);
    }
    // Comes after the button mapping, so explicit pico bits win over it; byte 0 is left alone.
    for (size_t i = 1; i < block.size(); ++i)
        block[i] = quint8((block[i] & ~script.pico.mask[i]) | (script.pico.mask[i] & script.pico.values[i]));
    for (int index : kOneShotPicoBytes)
        script.pico.mask[size_t(index)] = 0;
}
