#pragma once

#include "debug/debug_watch_entry.h"

#include <QDialog>
#include <QList>

// Placeholder of the memory watch window: holds the user's watches only.
class DebugWatchDialog : public QDialog {
    Q_OBJECT

public:
    explicit DebugWatchDialog(QWidget* parent = nullptr);

    void setEntries(const QList<DebugWatchEntry>& entries);
    QList<DebugWatchEntry> entries() const;
    void addEntry(const DebugWatchEntry& entry);

signals:
    void entriesChanged();

private:
    QList<DebugWatchEntry> m_entries;
    quint32 m_nextId = 1;
};
