#pragma once

#include "support/file_bytes.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

// Writes a file, making its folder first; a failed write fails the test.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(writeBytes(path, bytes)) << path.toStdString();
}
