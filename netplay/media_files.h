#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// Checks on the names and files of shared netplay media. Every check refuses
// with an English message in error (optional) and touches nothing on disk.

inline constexpr qint64 kMaxMediaFileSize = 8589934592LL;

// A transfer name: "^[a-z0-9][a-z0-9_.-]{0,95}$" or a soundtrack file name of
// the built-in tracks; never a path separator, "." or "..".
bool isSafeMediaName(const QString& name);

// The path names a regular file inside root, reached without symbolic links.
bool isMediaFileInside(const QString& path, const QString& root, QString* error = nullptr);

// SHA-256 of a file of 1 to 8 GiB, read 64 KiB at a time; empty on failure.
// A set cancellation flag stops it before the next read.
QByteArray hashMediaFile(const QString& path, qint64* size = nullptr, QString* error = nullptr,
                         const std::atomic<bool>* cancelled = nullptr);
