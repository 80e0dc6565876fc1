/*
 * Keeps one window per script panel in step with the states it is given. applyUiState matches
 * existing windows to panels by key, updates or opens them, and removes those no panel claimed.
 * User actions travel the other way: a window takes a number from issueSequence, then sendEvent
 * stamps the event with the applied epoch and emits it. A refusal finds its window again through
 * the same key and epoch.
 */
#include "ui/script_panel_manager.h"

#include "ui/script_panel_window.h"

#include <QScreen>
#include <QWindow>

ScriptPanelManager::ScriptPanelManager(QWidget* parent)
    : QObject(parent)
    , parentWidget(parent)
{
}

ScriptPanelManager::~ScriptPanelManager()
{
    for (const QPointer<PanelWindow>& window : std::as_const(windows))
        removeWindow(window);
    windows.clear();
}

void ScriptPanelManager::applyUiState(const ScriptUiState& state)
{
    // The first state is accepted whatever its numbers. After generation 7 in epoch 2, another
    // generation 7 is dropped, and so is generation 8 from epoch 1.
    if (hasState && (state.generation <= appliedGeneration || state.epoch < appliedEpoch))
        return;
    // A changed epoch forces a full update, in which windows give up pending changes and closes.
    const bool full = hasState && state.epoch != appliedEpoch;
    appliedGeneration = state.generation;
    appliedEpoch = state.epoch;
    hasState = true;

    // Windows move back one by one as panels claim them, so what stays in previous has lost its
    // panel. The new order follows state.panels.
    QList<QPointer<PanelWindow>> previous;
    previous.swap(windows);
    for (const ScriptPanelState& panel : state.panels) {
        if (PanelWindow* kept = takeWindow(previous, panel)) {
            windows.append(kept);
            kept->update(panel, full);
            continue;
        }
        PanelWindow* created = openWindow(panel);
        windows.append(created);
    }
    for (const QPointer<PanelWindow>& window : std::as_const(previous))
        removeWindow(window);
}

ScriptPanelManager::PanelWindow* ScriptPanelManager::takeWindow(QList<QPointer<PanelWindow>>& from,
                                                                const ScriptPanelState& panel)
{
    // Entries whose window is already destroyed read as null and are passed over.
    for (qsizetype i = 0; i < from.size(); ++i) {
        PanelWindow* window = from.at(i);
        if (window && window->hasKey(panel.scriptId, panel.scriptSerial, panel.panelId)) {
            from.removeAt(i);
            return window;
        }
    }
    return nullptr;
}

ScriptPanelManager::PanelWindow* ScriptPanelManager::openWindow(const ScriptPanelState& panel)
{
    auto* window = new PanelWindow(*this, parentWidget, panel);
    // The content must exist before fitToContent can measure it, and the native handle used below
    // exists only once the window is shown.
    window->update(panel, false);
    window->fitToContent();
    window->show();
    if (QWindow* handle = window->windowHandle()) {
        connect(handle, &QWindow::screenChanged, window, [window](QScreen* screen) { window->limitToScreen(screen); });
    }
    return window;
}

void ScriptPanelManager::removeWindow(PanelWindow* window)
{
    if (!window)
        return;
    // Set before hiding, since losing focus can make a field finish its edit, which would
    // otherwise go out as an event. Deletion is deferred because this can run inside one of the
    // window's own signals.
    window->closingByManager = true;
    window->hide();
    window->deleteLater();
}

void ScriptPanelManager::eventRejected(const ScriptUiEvent& event)
{
    // A refusal from another epoch has nothing left to undo: the full update already cleared what
    // was pending.
    if (event.epoch != appliedEpoch)
        return;
    for (const QPointer<PanelWindow>& window : std::as_const(windows)) {
        if (!window || !window->hasKey(event.scriptId, event.scriptSerial, event.panelId))
            continue;
        if (event.kind == ScriptUiEvent::Close)
            window->closeRejected(event.sequence);
        else if (event.kind == ScriptUiEvent::Change)
            window->changeRejected(event.control, event.sequence);
        return;
    }
}

bool ScriptPanelManager::ownsWidget(const QWidget* widget) const
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        for (const QPointer<PanelWindow>& window : windows) {
            if (window == w)
                return true;
        }
    }
    return false;
}

qint64 ScriptPanelManager::issueSequence()
{
    return ++eventSequence;
}

void ScriptPanelManager::sendEvent(const PanelWindow& window, qint64 sequence, const QString& control, qint32 kind,
                                   const QVariant& value)
{
    ScriptUiEvent event;
    event.scriptId = window.scriptId;
    event.scriptSerial = window.scriptSerial;
    event.panelId = window.panelId;
    event.sequence = sequence;
    event.epoch = appliedEpoch;
    event.control = control;
    event.kind = kind;
    event.value = value;
    emit eventRequested(event);
}
