#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One memory watch: a value of width bytes at offset in a memory domain of
// one console, shown in a format and byte order. id 0 means that the watch
// window has not given it its own yet.
struct DebugWatchEntry {
    quint32 id = 0;
    quint32 instance = 0; // 0 the main console, 1 the second one
    quint32 domain = 0;   // never 0 for a real domain
    quint32 offset = 0;
    quint32 width = 1;    // 1, 2 or 4
    qint32 format = 0;    // 0 hexadecimal, 1 unsigned, 2 signed, 3 binary
    qint32 order = 0;     // 0 the domain's own, 1 big-endian, 2 little-endian
    QString name;

    bool operator==(const DebugWatchEntry&) const = default;
};

Q_DECLARE_METATYPE(DebugWatchEntry)
