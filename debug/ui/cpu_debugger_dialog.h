#pragma once

#include "debug/debugger_types.h"

#include <QDialog>

class QCheckBox;
class QLabel;

// The CPU debugger window, for now its frame: the "Link Cable" switch of the
// top row, the status line and the feedback line. It never touches the
// core: requests leave through command, and what it shows arrives as view
// data through setDebuggerView.
class CpuDebuggerDialog : public QDialog {
    Q_OBJECT

public:
    explicit CpuDebuggerDialog(QWidget* parent = nullptr);

    void setDebuggerView(const DebuggerSnapshot& view);
    // The sync command the main window posts while the window is visible.
    DebuggerCommand makeSyncCommand() const;

signals:
    void command(const DebuggerCommand& command);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    DebuggerCommand simpleCommand(qint32 kind) const;
    void refreshControls();
    void linkCableClicked(bool checked);

    DebuggerSnapshot m_view;
    QCheckBox* m_linkCable = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_feedback = nullptr;
};
