/*
 * Reads a whole file into memory under a byte limit and sorts failures into a few results.
 * readOutsideFile sends resource paths to readResource and other paths to readLocalFile; both
 * check the file type and then hand a read function to readChunks, which alone counts the bytes
 * and fills the output. Because bytes is cleared first and assigned only at the end, no partial
 * content reaches the caller.
 */
#include "app/outside_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
constexpr qint64 kSmallChunkBytes = 4096;

// Appends chunks from read(buffer, count) until it reports the end (0) or an
// error (-1), or more than limit bytes have arrived.
template <typename ReadChunk>
OutsideFileRead readChunks(qint64 limit, qint64 sizeHint, QByteArray& bytes, ReadChunk readChunk)
{
    QByteArray read;
    read.reserve(qsizetype(std::clamp<qint64>(sizeHint, 0, limit) + 1));
    // One byte past the limit tells a full file from one too large: with limit 10 the first read
    // asks for 11 bytes; receiving 11 ends as TooLarge, receiving 10 as Done once the next read
    // returns 0.
    while (read.size() <= limit) {
        const qsizetype at = read.size();
        // As much as the hint says is left (and one byte to see the end),
        // at least a small chunk, at most a large one.
        const qint64 want = std::min({kChunkBytes, limit + 1 - at, std::max(sizeHint + 1 - at, kSmallChunkBytes)});
        read.resize(at + qsizetype(want));
        const qint64 got = readChunk(read.data() + at, want);
        if (got < 0)
            return OutsideFileRead::Failed;
        // A short read is not the end: the buffer shrinks to what arrived, and the next chunk goes
        // behind it.
        read.resize(at + qsizetype(got));
        if (got == 0)
            break;
    }
    if (read.size() > limit)
        return OutsideFileRead::TooLarge;
    bytes = std::move(read);
    return OutsideFileRead::Done;
}

OutsideFileRead readResource(const QString& path, qint64 limit, QByteArray& bytes)
{
    QFile file(path);
    if (!file.exists())
        return OutsideFileRead::Missing;
    if (!QFileInfo(path).isFile())
        return OutsideFileRead::NotRegular;
    if (!file.open(QIODevice::ReadOnly))
        return OutsideFileRead::Failed;
    return readChunks(limit, file.size(), bytes, [&file](char* buffer, qint64 count) { return file.read(buffer, count); });
}

OutsideFileRead statusOfMissing(int error)
{
    // ENOTDIR means that an earlier part of the path is not a folder, so the file cannot exist
    // either.
    return error == ENOENT || error == ENOTDIR ? OutsideFileRead::Missing : OutsideFileRead::Failed;
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

qint64 readSome(int fd, char* buffer, qint64 count)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size_t(count));
        // A read that a signal interrupted before any data came is repeated; other errors return
        // -1.
        if (got >= 0 || errno != EINTR)
            return qint64(got);
    }
}

OutsideFileRead readLocalFile(const QString& path, qint64 limit, QByteArray& bytes, OutsideFileLinks links)
{
    const QByteArray name = QFile::encodeName(path);
    const bool follow = links == OutsideFileLinks::Follow;
    // Looked at before opening, so that no device is opened at all; the
    // descriptor is checked again, in case the name changed in between.
    struct stat before {};
    if ((follow ? ::stat(name.constData(), &before) : ::lstat(name.constData(), &before)) != 0)
        return statusOfMissing(errno);
    if (!S_ISREG(before.st_mode))
        return OutsideFileRead::NotRegular;
    // O_NONBLOCK keeps open from waiting for a writer if a FIFO took the name after the check;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    const Descriptor file(::open(name.constData(), flags));
    // With O_NOFOLLOW, open reports ELOOP for a link that took the file's place after lstat.
    if (file.fd() < 0)
        return errno == ELOOP ? OutsideFileRead::NotRegular : statusOfMissing(errno);
    struct stat opened {};
    if (::fstat(file.fd(), &opened) != 0)
        return OutsideFileRead::Failed;
    if (!S_ISREG(opened.st_mode))
        return OutsideFileRead::NotRegular;
    // Saves the reading when the reported size already exceeds the limit; a file that grows later
    // is caught by readChunks.
    if (opened.st_size > limit)
        return OutsideFileRead::TooLarge;
    const int status = ::fcntl(file.fd(), F_GETFL);
    if (status < 0 || ::fcntl(file.fd(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return OutsideFileRead::Failed;
    return readChunks(limit, qint64(opened.st_size), bytes,
                      [&file](char* buffer, qint64 count) { return readSome(file.fd(), buffer, count); });
}

} // namespace

OutsideFileRead readOutsideFile(const QString& path, qint64 limit, QByteArray& bytes, OutsideFileLinks links,
                                QString* reason)
{
    bytes.clear();
    if (path.isEmpty())
        return OutsideFileRead::Missing;
    if (path.startsWith(QLatin1Char(':')))
        return readResource(path, limit, bytes);
    errno = 0;
    const OutsideFileRead result = readLocalFile(path, limit, bytes, links);
    if (result == OutsideFileRead::Failed && reason)
        *reason = qt_error_string(errno);
    return result;
}
