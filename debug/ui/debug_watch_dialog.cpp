#include "debug/ui/debug_watch_dialog.h"

DebugWatchDialog::DebugWatchDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("debugWatchDialog"));
}

void DebugWatchDialog::setEntries(const QList<DebugWatchEntry>& entries)
{
    m_entries = entries;
}

QList<DebugWatchEntry> DebugWatchDialog::entries() const
{
    return m_entries;
}

void DebugWatchDialog::addEntry(const DebugWatchEntry& entry)
{
    DebugWatchEntry added = entry;
    if (added.id == 0)
        added.id = m_nextId++;
    m_entries.append(added);
    emit entriesChanged();
}
