#pragma once

#include "debug/debug_watch_entry.h"

#include <QList>
#include <QSet>
#include <QtGlobal>

// How the watch window gives its rows unique ids. 0 is never an id.

// The first id from counter on that used lacks (0 skipped, wrapping past
// 2^32 - 1); the counter moves past it.
quint32 takeFreeWatchId(const QSet<quint32>& used, quint32& counter);

// User watches of a list: a non-zero id stays unless an earlier entry holds
// it; every other entry gets the next id the list lacks, from counter.
void assignUserWatchIds(QList<DebugWatchEntry>& entries, quint32& counter);

// Script watches after rows holding used: a non-zero id stays unless taken
// (by used or an earlier script watch); the others get the highest free id,
// counting down from 2^32 - 1.
void assignScriptWatchIds(QList<DebugWatchEntry>& entries, QSet<quint32> used);
