#pragma once

#include <QByteArray>
#include <QString>

// Writes a slot file so that a failure never leaves it half-written. The
// bytes go into a temporary file beside the target first; a protected save
// then takes "<path>.lock" without waiting, copies the previous file to
// "<path>.bak" and commits while holding the lock. An unprotected save
// commits directly, without lock or backup. True when the file at the path
// holds exactly the bytes; on false the error holds the reason and the slot
// keeps its previous content.
bool saveSlotFileLocked(const QString& path, const QByteArray& bytes, bool protectSlot, QString* error);

// Copies the file at the path to "<path>.bak" through a temporary file; true
// when there was nothing to copy or the copy was committed whole.
bool backupSlotFile(const QString& path, QString* error);
