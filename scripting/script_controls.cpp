/*
 * Hands queued script requests to the session and decides which are still valid later. A request
 * names its script by id and serial, and a restore also carries a generation, so one that was
 * already taken can still be recognised as stale.
 */
#include "scripting/script_host.h"

#include <lua.h>

#include <algorithm>

std::vector<ScriptControl> ScriptHost::takeControls()
{
    std::vector<ScriptControl> taken;
    taken.reserve(size_t(kMaxControls));
    // The swap leaves the reserved buffer in m_controls, so queueing up to kMaxControls entries
    // needs no new allocation.
    taken.swap(m_controls);
    return taken;
}

bool ScriptHost::hasQueuedMovieAction() const
{
    return std::any_of(m_controls.begin(), m_controls.end(),
                       [](const ScriptControl& control) { return control.kind == ScriptControl::MovieAction; });
}

bool ScriptHost::isRequestCurrent(const ScriptControl& control) const
{
    if (control.kind == ScriptControl::RestoreSave && control.requestGeneration != m_requestGeneration)
        return false;
    return findScript(control.scriptId, control.serial) != nullptr && control.serial != 0;
}

// Ends the requesting script, whereas failMovieOperation only logs and lets it run on.
void ScriptHost::failRequest(const ScriptControl& control, const QString& text)
{
    ScriptInstance* script = control.serial ? findScript(control.scriptId, control.serial) : nullptr;
    if (!script)
        return;
    script->postMessage(ScriptMessage::Error, text);
    removeScript(script);
}

void ScriptHost::failMovieOperation(const ScriptControl& control, const QString& reason)
{
    if (ScriptInstance* script = control.serial ? findScript(control.scriptId, control.serial) : nullptr)
        script->postMessage(ScriptMessage::Log, QStringLiteral("Movie operation failed: %1").arg(reason));
}

std::shared_ptr<const QByteArray> ScriptHost::keepSnapshot(QByteArray bytes)
{
    if (!m_snapshotBytes)
        m_snapshotBytes = std::make_shared<qint64>(0);
    const qint64 size = bytes.size();
    *m_snapshotBytes += size;
    std::shared_ptr<qint64> total = m_snapshotBytes;
    // The deleter shares ownership of the counter, so a snapshot may outlive the host and still
    // subtract exactly the size that was added.
    return std::shared_ptr<const QByteArray>(new QByteArray(std::move(bytes)), [total, size](const QByteArray* held) {
        *total -= size;
        delete held;
    });
}

void ScriptHost::invalidateSaveRequests()
{
    // Covers restores already handed out by takeControls, which isRequestCurrent then rejects; the
    // erase below handles those still queued.
    ++m_requestGeneration;
    std::erase_if(m_controls, [](const ScriptControl& control) { return control.kind == ScriptControl::RestoreSave; });
    if (m_runtime) {
        for (const auto& script : m_runtime->scripts) {
            for (SaveObject& object : script->saveObjects)
                object.snapshot.reset();
        }
    }
}

void ScriptHost::timelineChanged(bool dropSaves, quint64 keepSerial)
{
    m_controls.clear();
    if (dropSaves)
        invalidateSaveRequests();
    ++uiEpoch;
    if (panelCount > 0)
        ++uiGeneration;
    if (!m_runtime)
        return;
    auto& scripts = m_runtime->scripts;
    for (auto it = scripts.begin(); it != scripts.end();) {
        ScriptInstance& script = **it;
        script.clearInputOverrides();
        // A script waiting in a coroutine is ended, except the one with keepSerial.
        if (script.coroutine && script.serial != keepSerial) {
            script.postMessage(ScriptMessage::Stopped, QStringLiteral("Frame advance interrupted by a timeline change"));
            it = scripts.erase(it);
        } else {
            ++it;
        }
    }
    // Comes after the loop, which still refers to the runtime's script list.
    dropEmptyRuntime();
}
