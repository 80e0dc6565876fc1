/*
 * Hands out watch ids from two ends of the 32-bit range: user watches count up from a counter the
 * caller keeps, script watches count down from the top.
 */
#include "debug/ui/debug_watch_ids.h"

// Does not add the id to used; the caller must.
quint32 takeFreeWatchId(const QSet<quint32>& used, quint32& counter)
{
    quint32 id = counter;
    while (id == 0 || used.contains(id))
        ++id;
    counter = id + 1;
    return id;
}

void assignUserWatchIds(QList<DebugWatchEntry>& entries, quint32& counter)
{
    QSet<quint32> used;
    used.reserve(entries.size());
    for (DebugWatchEntry& entry : entries) {
        if (entry.id != 0 && used.contains(entry.id))
            entry.id = 0;
        if (entry.id != 0)
            used.insert(entry.id);
    }
    // A second pass, so new ids avoid those kept by later entries: 0, 1, 1 with counter 1 become
    // 2, 1, 3.
    for (DebugWatchEntry& entry : entries) {
        if (entry.id == 0) {
            entry.id = takeFreeWatchId(used, counter);
            used.insert(entry.id);
        }
    }
}

void assignScriptWatchIds(QList<DebugWatchEntry>& entries, QSet<quint32> used)
{
    quint32 next = 0xFFFFFFFFu;
    for (DebugWatchEntry& entry : entries) {
        if (entry.id == 0 || used.contains(entry.id)) {
            while (next == 0 || used.contains(next))
                --next;
            entry.id = next;
        }
        used.insert(entry.id);
    }
}
