#pragma once

#include <QByteArray>
#include <QString>

// Applies one IPS ("PATCH", with the truncation extension after the end
// record) or BPS ("BPS1") patch to a cartridge image in memory. Returns the
// patched image; empty on failure, with the translated message in error.
QByteArray applyRomPatch(const QByteArray& image, const QByteArray& patch, QString* error);
