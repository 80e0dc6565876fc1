#pragma once

#include "media/mmi_image.h"

#include <QByteArray>
#include <QString>

// A metadata text up to its NUL (or the field's end).
QByteArray mmiFieldBytes(const char* field, size_t capacity);

// The identity of a MegaLD image: SHA-256 of "VCMOV-MEGALD1", the name,
// region and catalogue number, the file size in decimal and the first and
// (when larger) last 64 KiB of the file; at most 128 KiB are read. False
// with one message on failure.
bool megaLdImageIdentity(const MmiMetadata& info, const QString& path, QByteArray* identity, QString* error);
