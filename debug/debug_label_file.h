#pragma once

#include "app/text_cut.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// A label import file: UTF-8 text (a byte-order mark is skipped), one
// "ADDRESS NAME [; or # COMMENT]" per line; blank lines and lines starting
// with ';' or '#' are skipped. Addresses are hex as parseDebugHexAddress
// reads them.
namespace DebugLabelFile {

constexpr qsizetype kMaxBytes = 512 * 1024;
constexpr qsizetype kMaxLabelUnits = 96;
constexpr qsizetype kMaxCommentUnits = 512;

// One accepted line. A line without a comment part leaves the comment of
// an existing symbol alone; an empty comment part clears it.
struct Entry {
    int lineNumber = 0;
    quint32 address = 0;
    QString label;
    bool setsComment = false;
    QString comment;
};

struct Parse {
    enum Status { Done, TooLarge, NotUtf8, BadLine };
    Status status = Done;
    // The first line in error (numbered from 1) when status is BadLine.
    int badLine = 0;
    // The accepted lines in file order; with BadLine, those before it.
    QList<Entry> entries;
};

// Reads bytes; an address must not exceed addressMask.
Parse parse(const QByteArray& bytes, quint32 addressMask);

} // namespace DebugLabelFile
