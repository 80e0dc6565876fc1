#pragma once

#include "ui/script_panel_manager.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QScreen;
class QScrollArea;

// The widgets of one control and the control state they last showed.
// A label until the first apply replaces it.
inline ScriptPanelControl unappliedControl()
{
    ScriptPanelControl control;
    control.type = ScriptPanelControl::Label;
    return control;
}

struct PanelBinding {
    QWidget* widget = nullptr;
    QWidget* valueWidget = nullptr;
    QLabel* caption = nullptr;
    QBoxLayout* childLayout = nullptr;
    ScriptPanelControl applied = unappliedControl();
    qint64 pendingChange = 0;
};

// One panel's window. User signals become events through the manager,
// except while a state is applied, the manager removes it or a close waits.
class ScriptPanelManager::PanelWindow : public QWidget {
    Q_OBJECT

public:
    PanelWindow(ScriptPanelManager& manager, QWidget* parent, const ScriptPanelState& panel);

    bool hasKey(qint64 scriptId, qint64 scriptSerial, qint64 panelId) const;
    void update(const ScriptPanelState& panel, bool full);
    // Gives the window its first size, capped at 90 % of the screen.
    void fitToContent();
    void limitToScreen(const QScreen* screen);
    void closeRejected(qint64 sequence);
    void changeRejected(const QString& control, qint64 sequence);

    ScriptPanelManager& manager;
    const qint64 scriptId;
    const qint64 scriptSerial;
    const qint64 panelId;
    QScrollArea* scrollArea = nullptr;
    QList<PanelBinding> bindings;
    qint64 pendingClose = 0;
    bool closingByManager = false;
    bool updating = false;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool keepsWidgets(const QList<ScriptPanelControl>& controls) const;
    void rebuild(const QList<ScriptPanelControl>& controls);
    void addControl(const ScriptPanelControl& control, QBoxLayout* contentLayout);
    void connectUserSignal(qsizetype index, qint32 type);
    void userEvent(qsizetype index, qint32 kind, const QVariant& value);
    void applyControl(PanelBinding& binding, const ScriptPanelControl& control, bool full, bool rebuilt);
    void applyNumber(PanelBinding& binding, const ScriptPanelControl& control, bool full, bool rebuilt);
    static void applySelection(PanelBinding& binding, const ScriptPanelControl& control, bool rebuilt);
};
