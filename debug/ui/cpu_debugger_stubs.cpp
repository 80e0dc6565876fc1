// Placeholders of the window's areas still being written; each area's own
// file replaces its block here.
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debugger_view_text.h"

#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

// ---- Disassembly and navigation ----
bool DebuggerViewText::parseHexAddress(const QString&, quint32, quint32&) { return false; }
void CpuDebuggerDialog::navigateTo(quint32, quint32) {}
int CpuDebuggerDialog::addressDigits(quint32 cpu) const { return DebuggerViewText::addressDigits(m_view, cpu); }
quint32 CpuDebuggerDialog::addressMask(quint32) const { return 0xFFFFFFFFu; }
QString CpuDebuggerDialog::cpuDisplayName(quint32 cpu) const { return DebuggerViewText::cpuDisplayName(m_view, cpu); }
QString CpuDebuggerDialog::sourceText(quint64) const { return QString(); }
QWidget* CpuDebuggerDialog::buildNavigationBar() { return new QWidget(this); }
QTableWidget* CpuDebuggerDialog::buildDisassemblyTable() { return new QTableWidget(this); }
void CpuDebuggerDialog::goToSymbolKey(quint64, quint32) {}
void CpuDebuggerDialog::goToSymbol(quint64) {}
void CpuDebuggerDialog::navigateFromAddressField() {}
void CpuDebuggerDialog::followPcClicked(bool) {}
void CpuDebuggerDialog::focusAddressField() {}
void CpuDebuggerDialog::refreshDisassembly() {}
void CpuDebuggerDialog::copySelectedRows() {}
void CpuDebuggerDialog::refreshNavigationControls(const DebugTargetRecord*) {}

// ---- Symbols ----
void CpuDebuggerDialog::setScriptLabels(const QList<ScriptLabel>&) {}
void CpuDebuggerDialog::loadProjectSymbols(const QList<DebugProjectSymbol>&) {}
int CpuDebuggerDialog::symbolCount() const { return 0; }
void CpuDebuggerDialog::showDisassemblyMenu(const QPoint&) {}
void CpuDebuggerDialog::importLabels() {}
void CpuDebuggerDialog::refreshBookmarks() {}
QList<DebugProjectSymbol> CpuDebuggerDialog::projectSymbols() const { return {}; }
void CpuDebuggerDialog::clearSymbols() {}
