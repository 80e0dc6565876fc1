#pragma once

#include "core/debug_records.h"
#include "debug/debug_capture_types.h"
#include "debug/debug_watch_entry.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// The texts and checks of memory watches, free of widgets.

// Longest watch name, in UTF-16 units.
inline constexpr qsizetype kMaxWatchNameUnits = 128;

// "—" without bytes; otherwise the bytes read in the watch's order (order 0
// follows bigEndian, the flag of the domain they came from) and shown in
// its format: 0x and 2 digits per byte, unsigned, signed, 0b and 8 digits
// per byte. An unknown format gives an empty text.
QString formatWatchValue(const QByteArray& bytes, bool bigEndian, qint32 format, qint32 order);

// "0x" and base + offset in hexadecimal, without leading zeros.
QString formatWatchAddress(quint32 base, quint32 offset);
// "+0x" and the bare offset, for a watch whose domain is missing.
QString formatWatchOffset(quint32 offset);

// The first domain of the directory with that console and id, or null.
const DebugDomainEntry* findWatchDomain(const QList<DebugDomainEntry>& domains, quint32 console, quint32 id);

// The domain's name: its UTF-8 bytes up to the first NUL.
QString watchDomainName(const InspectDomainDescriptor& domain);

// The first kMaxWatchNameUnits units of name, never ending inside a
// surrogate pair; unpaired surrogates are dropped, so that a debug project
// can always store it.
QString cutWatchName(const QString& name);

// Console 0 or 1, a domain a debug project stores, width 1, 2 or 4, a known
// format and order, and the bytes inside 32-bit offsets.
bool isWellFormedWatch(const DebugWatchEntry& entry);

// The watch editor's address field: 1 to 8 hexadecimal digits, "0x" or "0X"
// allowed in front; empty when the text is not one.
std::optional<quint32> parseWatchAddress(const QString& text);

// Where a typed value points inside a domain: a value at or above the
// domain's base is an address, a smaller one an offset. Without a domain
// the value is the offset and never in range.
struct WatchPlacement {
    quint32 offset = 0;
    bool inRange = false;
};
WatchPlacement placeWatch(quint32 value, quint32 width, const InspectDomainDescriptor* domain);
