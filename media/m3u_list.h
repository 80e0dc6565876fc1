#pragma once

#include <QByteArray>
#include <QStringList>

constexpr qint64 kM3uListMaximumSize = 65536;

// The entries of a disc list, in order: UTF-8 text without a leading BOM,
// trimmed lines without blanks and "#" comments, surrounding quotes removed.
QStringList m3uListEntries(const QByteArray& text);
