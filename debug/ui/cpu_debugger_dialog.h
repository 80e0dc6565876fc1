#pragma once

#include "debug/debug_project.h"
#include "debug/debugger_types.h"
#include "scripting/script_annotations.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QHash>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeySequence;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPoint;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class UserPrompts;

// One user symbol of a processor: a label, a comment and a bookmark at a
// logical address or at an offset of a memory source.
struct DebugSymbol {
    QString label;
    QString comment;
    bool bookmarked = false;
    quint32 address = 0;
};

// The CPU debugger window. It never touches the core: requests leave through
// command, and what it shows arrives as view data through setDebuggerView.
// Its members are implemented by area: the frame and view intake
// (cpu_debugger_dialog.cpp), registers, flags and stack
// (cpu_debugger_registers.cpp), disassembly and navigation
// (cpu_debugger_disassembly.cpp), symbols (cpu_debugger_symbols.cpp), the
// breakpoint editor (cpu_debugger_breakpoints.cpp) and submissions with the
// project exchange (cpu_debugger_submission.cpp).
class CpuDebuggerDialog : public QDialog {
    Q_OBJECT

public:
    explicit CpuDebuggerDialog(UserPrompts& prompts, QWidget* parent = nullptr);

    void setDebuggerView(const DebuggerSnapshot& view);
    // A command the session could not queue: a wait for its answer ends as
    // a failure with message.
    void commandRefused(const DebuggerCommand& refused, const QString& message);
    // The sync command the main window posts while the window is visible.
    DebuggerCommand makeSyncCommand() const;

    // Disassembly and navigation.
    void navigateTo(quint32 cpu, quint32 address);
    int addressDigits(quint32 cpu) const;
    quint32 addressMask(quint32 cpu) const;
    QString cpuDisplayName(quint32 cpu) const;
    QString sourceText(quint64 key) const;

    // Symbols.
    void setScriptLabels(const QList<ScriptLabel>& labels);
    void loadProjectSymbols(const QList<DebugProjectSymbol>& entries);
    int symbolCount() const;

    // Submissions and the project exchange.
    bool isProjectBusy() const;
    DebugProject collectProject() const;
    void applyProject(const DebugProject& project);
    void resetForGameChange();
    void cancelProjectWork();
    QString feedbackText() const;

signals:
    void command(const DebuggerCommand& command);
    void projectChanged();
    void projectStateChanged();
    void projectApplied(bool accepted);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // ---- Frame and view intake (cpu_debugger_dialog.cpp) ----
    QPushButton* addRunButton(const QString& objectName, const QString& text, const QString& keyName, qint32 kind);
    void addShortcut(const QKeySequence& key, const std::function<void()>& action);
    DebuggerCommand simpleCommand(qint32 kind) const;
    void chooseProcessor(const DebuggerSnapshot& previous);
    void refreshProcessorSelectors();
    void refreshControls();
    void processorSelected(int index);
    void mainTabChanged(int index);
    void linkCableClicked(bool checked);
    void showFeedback(const QString& text);
    void hideFeedback();
    bool disassemblyTabCurrent() const;
    bool breakpointTabCurrent() const;
    QWidget* buildDisassemblyPage();
    void takeCommandReply();
    void refreshTabsAfterIntake(bool identityChanged, quint32 previousCpu, bool wasAvailable);

    // ---- Registers, flags and stack (cpu_debugger_registers.cpp) ----
    QTabWidget* buildStateTabs();
    void refreshProcessorState();
    void refreshFlags(const DebugStateRecord* state, const DebugTargetRecord* target);
    void editRegister(int row);
    void toggleFlag(int box, bool ticked);
    bool isRegisterWritable(const QString& name) const;
    void sendRegisterWrite(const QString& name, quint32 value, quint32 mask);
    // Shows the "Стек" tab only for a target with a meaningful stack.
    void refreshStateTabVisibility(const DebugTargetRecord* target);
    QWidget* buildRegistersPage();
    void refreshRegisterTable(const DebugStateRecord& state);
    void writeRegisterCell(int row, int column, const QString& text, const QString& toolTip);
    QString stackTextOf(const DebugTargetRecord* target) const;

    // ---- Disassembly and navigation (cpu_debugger_disassembly.cpp) ----
    QList<int> selectedDisassemblyRows() const;
    QList<quint32> selectedDisassemblyAddresses() const;
    void selectDisassemblyAddresses(const QList<quint32>& addresses);
    QWidget* buildNavigationBar();
    QTableWidget* buildDisassemblyTable();
    int disassemblyFitWidth() const;
    int disassemblyCellWidth(const QString& text) const;
    int instructionColumnWidth() const;
    void fitInstructionColumn();
    void goToSymbolKey(quint64 key, quint32 address);
    void goToSymbol(quint64 key);
    void navigateFromAddressField();
    void followPcClicked(bool checked);
    void focusAddressField();
    void refreshDisassembly();
    void copySelectedRows();
    // Enabling of the navigation bar, part of refreshControls.
    void refreshNavigationControls(const DebugTargetRecord* target);

    // ---- Symbols (cpu_debugger_symbols.cpp) ----
    void showDisassemblyMenu(const QPoint& pos);
    void importLabels();
    void refreshBookmarks();
    // The symbol model as project entries, processors and keys ascending.
    QList<DebugProjectSymbol> projectSymbols() const;
    void clearSymbols();

    // ---- Breakpoint editor (cpu_debugger_breakpoints.cpp) ----
    QWidget* buildBreakpointPage();
    void refreshBreakpointTable();
    void loadBreakpointEditor(const DebugBreakpoint& breakpoint);
    void resetBreakpointEditor();
    void updateBreakpointEditorForCpu();
    void saveBreakpoint();
    void removeBreakpoint();
    void toggleBreakpointAtRow(int row);
    DebugBreakpoint displayedBreakpoint(const DebugBreakpoint& edited) const;
    // Enabling of the editor and its buttons, part of refreshControls.
    void refreshBreakpointControls(const DebugTargetRecord* target);

    // ---- Submissions and projects (cpu_debugger_submission.cpp) ----
    void submitBreakpoints(const QList<DebugBreakpoint>& list, quint32 editedBreakpointId);
    void sendPendingSubmission();
    void processSubmission();
    void reportBusyState();
    bool submissionPending() const;
    // A sent submission that view answers: a hidden window completes it.
    bool submissionAnsweredBy(const DebuggerSnapshot& view) const;

    // ---- State shared by the areas ----
    UserPrompts& m_prompts;
    DebuggerSnapshot m_view;
    quint32 m_selectedCpu = 1;
    quint32 m_viewAddress = 0;
    bool m_followPc = true;
    quint64 m_pendingSequence = 0;
    // The feedback line holds a notice of a view without data.
    bool m_feedbackWhileUnavailable = false;
    quint64 m_lastSequence = 0;
    quint64 m_generation = 0;
    QString m_identityText;
    quint32 m_selectedBreakpointId = 0;
    QList<DebugBreakpoint> m_editedBreakpoints;
    quint64 m_lastAnsweredBreakpointSequence = 0;
    bool m_resubmit = false;
    bool m_resubmitFromProject = false;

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
    QTabWidget* m_tabs = nullptr;
    QWidget* m_disassemblyPage = nullptr;
    QWidget* m_breakpointPage = nullptr;
    QTableWidget* m_disassembly = nullptr;
    QLineEdit* m_address = nullptr;
    QComboBox* m_breakCpu = nullptr;

    // ---- Registers, flags and stack: own state ----
    QTabWidget* m_stateTabs = nullptr;
    QWidget* m_stackPage = nullptr;
    QTableWidget* m_registers = nullptr;
    QGroupBox* m_flags = nullptr;
    QCheckBox* m_flagBoxes[8] = {};
    QPlainTextEdit* m_stack = nullptr;

    // ---- Disassembly and navigation: own state ----
    void fillDisassemblyRow(int row, const DebugStateRecord* state, int breakpointGlyph,
                            const QMap<quint64, DebugSymbol>* symbols, const QHash<quint64, QList<ScriptLabel>>* scripts);
    void sendViewRefresh();
    QPushButton* m_navigate = nullptr;
    QPushButton* m_followPcButton = nullptr;
    QComboBox* m_bookmarks = nullptr;
    QPushButton* m_importSymbols = nullptr;
    // Reaches the area's widgets and steps in the window's tests.
    friend struct CpuDebuggerAreaProbe;

    // ---- Symbols: own state ----
    // The key a row's symbol is kept under: its own, else its plain address.
    quint64 editedSymbolKey(quint64 key, quint32 address) const;
    // Asks for a label or comment; false when cancelled or overtaken.
    bool askSymbolText(const QString& title, quint64 key, quint32 address, QString& text);
    void bookmarkChosen(int index);
    void symbolsEdited();
    // User symbols per processor by symbol key; script labels per processor
    // by key, in the order received.
    QMap<quint32, QMap<quint64, DebugSymbol>> m_symbols;
    QHash<quint32, QHash<quint64, QList<ScriptLabel>>> m_scriptLabels;

    // ---- Breakpoint editor: own state ----
    void breakpointRowSelected(int row);
    void newBreakpointClicked();
    // Before the page is built there is nothing to show or read.
    bool breakpointPageBuilt() const;
    quint32 breakpointEditorCpu() const;
    const DebugBreakpoint* editedBreakpoint(quint32 id) const;
    void writeBreakpointRow(int row, const DebugBreakpoint& edited);

    QTableWidget* m_breakpointTable = nullptr;
    QWidget* m_breakEditor = nullptr;
    QCheckBox* m_breakEnabled = nullptr;
    QCheckBox* m_breakOneShot = nullptr;
    // Indexed by event bit: execution, read, write.
    QCheckBox* m_breakEvents[3] = {};
    QLineEdit* m_breakFirst = nullptr;
    QLineEdit* m_breakLast = nullptr;
    QLineEdit* m_breakIgnoreHits = nullptr;
    QLineEdit* m_breakCondition = nullptr;
    QPushButton* m_breakNew = nullptr;
    QPushButton* m_breakSave = nullptr;
    QPushButton* m_breakRemove = nullptr;

    // ---- Submissions and projects: own state ----
    // A complete list on its way to the back-end; at most one at a time.
    struct BreakpointSubmission {
        QList<DebugBreakpoint> list;
        std::optional<QList<DebugProjectSymbol>> projectSymbols;
        quint64 sentSequence = 0; // 0: not sent yet
        quint32 editedBreakpointId = 0;
        bool changed = false;
        bool fromProject = false;
        bool projectKind = false; // checked only (kind 12), not installed
    };

    void startProjectSubmission(const DebugProject& project);
    void completeSubmission(const BreakpointSubmission& answered);

    std::optional<BreakpointSubmission> m_submission;
    std::optional<DebugProject> m_deferredProject;
    quint64 m_submissionCounter = 0;
    bool m_reportedBusy = false;
};
