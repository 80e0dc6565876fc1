// The file of one video segment, with the extent of its whole fragments.
#include "recording/mov_segment_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

MovSegmentFile::~MovSegmentFile()
{
    close();
}

int MovSegmentFile::create(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return errno;
    // Stored only on success: after a failed create, close() finds no descriptor and leaves the
    // existing entry alone.
    m_path = path;
    m_descriptor = descriptor;
    return 0;
}

ssize_t MovSegmentFile::writeSome(int descriptor, const char* data, size_t length)
{
    return ::write(descriptor, data, length);
}

int MovSegmentFile::write(const char* data, qint64 length, bool startsFragment)
{
    if (m_failure != 0)
        return m_failure;
    if (startsFragment) {
        // At the first start only the header lies before it. If fragment two starts at byte 5000
        // and writing fails at 6000, m_wholeBytes stays 5000 and close() cuts there.
        if (m_fragmentsStarted > 0)
            m_wholeBytes = m_position;
        ++m_fragmentsStarted;
    }
    while (length > 0) {
        const ssize_t written = writeSome(m_descriptor, data, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes nothing sets no errno, so EIO stands in; 0 would read as success.
            m_failure = written < 0 ? errno : EIO;
            return m_failure;
        }
        data += written;
        length -= written;
        m_position += written;
    }
    return 0;
}

qint64 MovSegmentFile::seek(qint64 offset, int whence)
{
    const off_t target = ::lseek(m_descriptor, off_t(offset), whence);
    if (target < 0)
        return -qint64(errno);
    // Must follow the real offset, since m_wholeBytes is taken from it.
    m_position = target;
    return target;
}

qint64 MovSegmentFile::size() const
{
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0)
        return -qint64(errno);
    return status.st_size;
}

void MovSegmentFile::markAllWhole()
{
    // After a failed write the mark stays at the start of the last fragment begun.
    if (m_fragmentsStarted > 0 && m_failure == 0)
        m_wholeBytes = m_position;
}

void MovSegmentFile::close()
{
    if (m_descriptor < 0)
        return;
    // Cutting needs the open descriptor, so it precedes the close; a negative size() result cuts
    // nothing.
    if (m_wholeBytes > 0 && size() > m_wholeBytes)
        static_cast<void>(::ftruncate(m_descriptor, off_t(m_wholeBytes)));
    ::close(m_descriptor);
    m_descriptor = -1;
    if (m_wholeBytes == 0)
        QFile::remove(m_path);
}
