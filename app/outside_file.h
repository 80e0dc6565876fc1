#pragma once

#include <QByteArray>
#include <QString>

// Reads a file that comes from outside the program. Only a regular file is
// opened: a FIFO, a device or a folder is refused without being opened for
// reading, so nothing blocks. The bytes are counted while they are read; the
// size the file system reports is only a hint. A Qt resource path (":/...")
// is read from the resources.
enum class OutsideFileRead { Done, Missing, NotRegular, TooLarge, Failed };

// Whether a symbolic link at the path itself is followed or refused as
// NotRegular.
enum class OutsideFileLinks { Follow, Refuse };

// The whole file, at most limit bytes, in bytes (empty unless Done). On
// Failed, reason (when given) holds the system's text.
OutsideFileRead readOutsideFile(const QString& path, qint64 limit, QByteArray& bytes,
                                OutsideFileLinks links = OutsideFileLinks::Follow, QString* reason = nullptr);
