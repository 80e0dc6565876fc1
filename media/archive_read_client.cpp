/*
 * Lets libarchive pull a file through one reused buffer and move about in it, checking a seek
 * target against the file's size before the file moves.
 */
#include "media/archive_read_client.h"

#include <cerrno>
#include <limits>

namespace {

la_int64_t failSeek(archive* reader)
{
    archive_set_error(reader, EIO, "Invalid archive seek");
    return -1;
}

// The absolute target of a seek, or -1 when it cannot be expressed.
la_int64_t seekTarget(la_int64_t base, la_int64_t offset)
{
    if (offset == 0)
        return base;
    // Both range tests come before the addition, so the sum cannot overflow. The base is a file
    // position or size, never negative: with base 100, offset -100 gives 0 and -101 gives -1.
    if (offset < 0)
        return offset < -base ? -1 : base + offset;
    return offset > std::numeric_limits<la_int64_t>::max() - base ? -1 : base + offset;
}

} // namespace

la_ssize_t archiveReadCallback(archive* reader, void* client, const void** buffer)
{
    auto* source = static_cast<ArchiveReadClient*>(client);
    const qint64 count = source->file.read(source->buffer.data(), ArchiveReadClient::kReadUnit);
    if (count < 0) {
        archive_set_error(reader, EIO, "Cannot read archive file");
        return count;
    }
    *buffer = source->buffer.data();
    // The data stays in the client's buffer, which the next read overwrites.
    return static_cast<la_ssize_t>(count);
}

la_int64_t archiveSeekCallback(archive* reader, void* client, la_int64_t offset, int whence)
{
    auto* source = static_cast<ArchiveReadClient*>(client);
    const la_int64_t fileSize = source->file.size();
    la_int64_t target = -1;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = seekTarget(source->file.pos(), offset);
        break;
    case SEEK_END:
        target = seekTarget(fileSize, offset);
        break;
    default:
        return -1;
    }
    // A target equal to the size is accepted and leaves the file at its end, where the next read
    // gives 0. The -1 from seekTarget is refused here too.
    if (target < 0 || target > fileSize || !source->file.seek(target))
        return failSeek(reader);
    return source->file.pos();
}
