#pragma once

#include "scripting/script_panel_state.h"
#include "scripting/script_ui_event.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Shows the scripts' panels as tool windows and turns the user's clicks,
// edits and closes into events. It only sees published state copies; an
// event the session refuses is undone through eventRejected.
class ScriptPanelManager : public QObject {
    Q_OBJECT

public:
    class PanelWindow;

    explicit ScriptPanelManager(QWidget* parent);
    ~ScriptPanelManager() override;

    // Builds, updates or removes windows to match the state; stale states
    // (older generation or epoch) change nothing.
    void applyUiState(const ScriptUiState& state);
    void eventRejected(const ScriptUiEvent& event);
    // True when the widget is a panel window or lies inside one.
    bool ownsWidget(const QWidget* widget) const;

signals:
    void eventRequested(ScriptUiEvent event);

private:
    friend class PanelWindow;

    PanelWindow* takeWindow(QList<QPointer<PanelWindow>>& from, const ScriptPanelState& panel);
    PanelWindow* openWindow(const ScriptPanelState& panel);
    static void removeWindow(PanelWindow* window);
    // The sequence is recorded as pending before the event leaves, since a
    // refusal can come back from inside the emit.
    qint64 issueSequence();
    void sendEvent(const PanelWindow& window, qint64 sequence, const QString& control, qint32 kind,
                   const QVariant& value);

    QWidget* parentWidget;
    QList<QPointer<PanelWindow>> windows;
    quint64 appliedGeneration = 0;
    quint64 appliedEpoch = 0;
    qint64 eventSequence = 0;
    bool hasState = false;
};
