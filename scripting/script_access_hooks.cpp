/*
 * Runs Lua handlers for memory accesses that match a script's hooks, under limits that span a
 * whole frame. armAccessHooks opens the frame and resets the script counters, dispatchAccessEvent
 * matches events and runs handlers through callHook, and endAccessHookFrame closes it. A non-null
 * m_hookFrame.coreHost marks the open frame; without it events are ignored. A script drops out
 * early by failing or by exhausting a limit, and armedScripts counts those still taking events.
 */
#include "scripting/script_host.h"

#include "app/text_lookup.h"
#include "core/core_host.h"
#include "core/core_debug_access.h"
#include "scripting/script_calls.h"
#include "scripting/script_library.h"

namespace {

constexpr qint32 kCallsPerScript = 31;
constexpr qint32 kCallsPerFrame = 127;
constexpr qint64 kFrameNanoseconds = 4'000'000;

// Tests whether the access overlaps the hook's range, both ends included; size 0 counts as one
// address. An access past limit wraps to 0: with limit 0xFFFF, address 0xFFFE and size 4, last is
// 0x10001, so it covers 0xFFFE to 0xFFFF and 0 to 1, and a hook on address 0 matches.
bool rangeMatches(const AccessHook& hook, const AccessEvent& event)
{
    const quint64 last = event.size == 0 ? quint64(event.address) : quint64(event.address) + event.size - 1;
    if (last <= hook.limit)
        return hook.end >= event.address && last >= hook.start;
    return hook.end >= event.address || (last & hook.limit) >= hook.start;
}

} // namespace

std::vector<CpuHookRange> ScriptHost::collectCpuHooks() const
{
    std::vector<CpuHookRange> ranges;
    if (!m_context.accessHooksAllowed || hookCount <= 0 || !m_runtime)
        return ranges;
    for (const auto& script : m_runtime->scripts) {
        for (const AccessHook& hook : script->hooks)
            ranges.push_back({hook.console, hook.cpu, hook.kind, hook.start, hook.end});
    }
    return ranges;
}

void ScriptHost::armAccessHooks(CoreHost& coreHost, quint64 frame)
{
    if (!m_context.accessHooksAllowed || hookCount <= 0 || !hasActiveScripts())
        return;
    m_hookFrame = {&coreHost, frame, 0, 0, 0, false};
    for (const auto& script : m_runtime->scripts) {
        if (script->hooks.empty())
            continue;
        script->hookCalls = 0;
        script->hookFailed = false;
        script->hookTruncated = false;
        script->hookArmed = true;
        // One budget serves all hook calls of the script in this frame. The time given here is 0
        // because callHook sets the deadline before each call.
        script->hookBudget.load(ScriptBudget::kHandlerInstructions, 0);
        ++m_hookFrame.armedScripts;
    }
}

void ScriptHost::dispatchAccessEvent(const AccessEvent& event)
{
    if (!m_hookFrame.coreHost || !m_context.accessHooksAllowed || m_hookFrame.armedScripts <= 0
        || !hasActiveScripts())
        return;
    // Both loops use indices and read the size again on each pass, so they hold no iterator across
    // a handler call.
    for (size_t i = 0; i < m_runtime->scripts.size(); ++i) {
        ScriptInstance& script = *m_runtime->scripts[i];
        if (!script.hookArmed || script.hookFailed || script.hookTruncated)
            continue;
        for (size_t h = 0; h < script.hooks.size() && !script.hookFailed && !script.hookTruncated; ++h) {
            const AccessHook& hook = script.hooks[h];
            if (qint64(hook.console) != event.console || qint64(hook.cpu) != event.cpu
                || qint64(hook.kind) != event.kind || !rangeMatches(hook, event))
                continue;
            const ScriptBudget& budget = script.hookBudget;
            // Tested before the call, so a script gets at most 32 calls and all scripts together
            // 128 per frame. A script over a limit is skipped until the next arming.
            if (script.hookCalls > kCallsPerScript || budget.instructions <= ScriptBudget::kHookInterval
                || budget.nativeCalls <= 0 || m_hookFrame.calls > kCallsPerFrame
                || m_hookFrame.nanoseconds > kFrameNanoseconds - 1) {
                script.hookTruncated = true;
                --m_hookFrame.armedScripts;
                break;
            }
            callHook(script, hook, event);
        }
    }
}

void ScriptHost::callHook(ScriptInstance& script, const AccessHook& hook, const AccessEvent& event)
{
    script.coreHost = m_hookFrame.coreHost;
    script.accessEvent = &event;
    script.currentHookRef = hook.handler;
    ++script.hookCalls;
    script.frameNumber = m_hookFrame.frame;
    script.consoleInstance = event.console;
    m_runtime->clearCaches();
    const qint64 started = ScriptBudget::now();
    // The handler gets what is left of the frame's 4 ms: after 1.5 ms spent by earlier calls, 2.5
    // ms remain.
    script.hookBudget.deadline = started + kFrameNanoseconds - m_hookFrame.nanoseconds;
    // The count hook fires only after 256 instructions, so shorter handlers would cost nothing.
    // Charging one interval up front makes every call use up budget.
    script.hookBudget.instructions -= ScriptBudget::kHookInterval;
    m_hookFrame.coreHost->debugAccess().setInAccessHook(true);
    const bool ok = ScriptCalls::callLoaded(script, callAccessHandler);
    m_hookFrame.coreHost->debugAccess().setInAccessHook(false);
    script.accessEvent = nullptr;
    script.currentHookRef = -2;
    script.coreHost = nullptr;
    ++m_hookFrame.calls;
    m_hookFrame.nanoseconds += ScriptBudget::now() - started;
    if (!ok) {
        // The script is only marked here, since dispatchAccessEvent is still walking the list;
        // endAccessHookFrame erases it.
        script.hookFailed = true;
        m_hookFrame.failed = true;
        --m_hookFrame.armedScripts;
    }
}

void ScriptHost::endAccessHookFrame()
{
    // Taking the pointer out closes the frame first, so a second call without a new arming returns
    // at once.
    CoreHost* const armed = std::exchange(m_hookFrame.coreHost, nullptr);
    const bool failed = std::exchange(m_hookFrame.failed, false);
    if (!armed || !hasActiveScripts())
        return;
    for (const auto& script : m_runtime->scripts) {
        if (!script->hookArmed)
            continue;
        script->hookArmed = false;
        script->hookObserved = true;
        script->observedFrame = armed->frameCounter;
        // hookWarned is not reset when hooks are armed, so the message does not repeat every
        // frame.
        if (script->hookTruncated && !script->hookWarned) {
            script->hookWarned = true;
            script->postMessage(ScriptMessage::Log,
                                translateText(QStringLiteral("Вызовы обработчиков Lua ограничены бюджетом кадра.")));
        }
    }
    if (failed) {
        std::erase_if(m_runtime->scripts, [](const auto& script) { return script->hookFailed; });
        dropEmptyRuntime();
    }
}
