// Placeholders of the window's areas still being written; each area's own
// file replaces its block here.
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debugger_view_text.h"

#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

// ---- Frame ----
void CpuDebuggerDialog::mainTabChanged(int) {}
// The message is dropped, and feedbackText below returns an empty string to match.
void CpuDebuggerDialog::showFeedback(const QString&) {}
void CpuDebuggerDialog::hideFeedback() {}
// With false here, code that works only for the tab in front does nothing for this one.
bool CpuDebuggerDialog::disassemblyTabCurrent() const { return false; }
bool CpuDebuggerDialog::breakpointTabCurrent() const { return false; }

// ---- Registers, flags and stack ----
QTabWidget* CpuDebuggerDialog::buildStateTabs() { return new QTabWidget(this); }
void CpuDebuggerDialog::refreshProcessorState() {}
void CpuDebuggerDialog::refreshFlags(const DebugStateRecord*, const DebugTargetRecord*) {}
void CpuDebuggerDialog::editRegister(int) {}
void CpuDebuggerDialog::toggleFlag(int, bool) {}
// No name counts as writable, so an edit that asks here first stops before it builds a command.
bool CpuDebuggerDialog::isRegisterWritable(const QString&) const { return false; }
void CpuDebuggerDialog::sendRegisterWrite(const QString&, quint32, quint32) {}
void CpuDebuggerDialog::refreshStateTabVisibility(const DebugTargetRecord*) {}

// ---- Breakpoint editor ----
QWidget* CpuDebuggerDialog::buildBreakpointPage() { return new QWidget(this); }
void CpuDebuggerDialog::refreshBreakpointTable() {}
void CpuDebuggerDialog::loadBreakpointEditor(const DebugBreakpoint&) {}
void CpuDebuggerDialog::resetBreakpointEditor() {}
void CpuDebuggerDialog::updateBreakpointEditorForCpu() {}
void CpuDebuggerDialog::saveBreakpoint() {}
void CpuDebuggerDialog::removeBreakpoint() {}
void CpuDebuggerDialog::toggleBreakpointAtRow(int) {}
// Hands the argument back unchanged, so a caller still gets the breakpoint it passed in.
DebugBreakpoint CpuDebuggerDialog::displayedBreakpoint(const DebugBreakpoint& edited) const { return edited; }
void CpuDebuggerDialog::refreshBreakpointControls(const DebugTargetRecord*) {}

// ---- Submissions and projects ----
void CpuDebuggerDialog::submitBreakpoints(const QList<DebugBreakpoint>&, quint32) {}
void CpuDebuggerDialog::sendPendingSubmission() {}
void CpuDebuggerDialog::processSubmission() {}
void CpuDebuggerDialog::reportBusyState() {}
// The three queries here answer no, in step with submitBreakpoints and applyProject, which drop
// their arguments and so leave nothing to wait for.
bool CpuDebuggerDialog::submissionPending() const { return false; }
bool CpuDebuggerDialog::submissionAnsweredBy(const DebuggerSnapshot&) const { return false; }
bool CpuDebuggerDialog::isProjectBusy() const { return false; }
// A default-constructed project: it takes nothing from the window's breakpoints or symbols.
DebugProject CpuDebuggerDialog::collectProject() const { return {}; }
void CpuDebuggerDialog::applyProject(const DebugProject&) {}
void CpuDebuggerDialog::resetForGameChange() {}
void CpuDebuggerDialog::cancelProjectWork() {}
QString CpuDebuggerDialog::feedbackText() const { return QString(); }
