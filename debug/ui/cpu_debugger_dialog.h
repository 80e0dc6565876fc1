#pragma once

#include "debug/debugger_types.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QKeySequence;
class QLabel;
class QPushButton;

// The CPU debugger window, for now its frame: the top row with the processor
// selector, the run buttons (F5, F7, F8, Shift+F8) and the "Link Cable"
// switch, the status line and the feedback line. It never touches the core:
// requests leave through command, and what it shows arrives as view data
// through setDebuggerView.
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
    QPushButton* addRunButton(const QString& objectName, const QString& text, const QString& keyName, qint32 kind);
    void addShortcut(const QKeySequence& key, const std::function<void()>& action);
    DebuggerCommand simpleCommand(qint32 kind) const;
    void chooseProcessor(const DebuggerSnapshot& previous);
    void refreshProcessorSelector();
    void refreshControls();
    void processorSelected(int index);
    void linkCableClicked(bool checked);

    DebuggerSnapshot m_view;
    quint32 m_selectedCpu = 1;
    bool m_followPc = true;
    QLabel* m_cpuLabel = nullptr;
    QComboBox* m_cpuSelector = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_stepInto = nullptr;
    QPushButton* m_stepOver = nullptr;
    QPushButton* m_stepOut = nullptr;
    QCheckBox* m_linkCable = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_feedback = nullptr;
};
