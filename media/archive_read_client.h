#pragma once

#include <QFile>

#include <archive.h>

#include <vector>

// The file a game archive is read from, handed to libarchive through the two
// callbacks below. The file is opened by the caller, read-only. The buffer
// lives on the heap, so a scan stays light on small thread stacks.
struct ArchiveReadClient {
    static constexpr qsizetype kReadUnit = 65536;

    QFile file;
    std::vector<char> buffer = std::vector<char>(kReadUnit);
};

// Fills the client's buffer with the next chunk of the file: its size, 0 at
// the end of the file, negative with the archive error set on a read failure.
la_ssize_t archiveReadCallback(archive* reader, void* client, const void** buffer);

// Moves the file (whence 0 from the start, 1 from the current position, 2 from
// the end) and returns the new position, or -1. Targets before the start or
// beyond the end of the file fail with the archive error set; an unknown
// whence fails without one.
la_int64_t archiveSeekCallback(archive* reader, void* client, la_int64_t offset, int whence);
