#pragma once

#include <QString>

#include <sys/types.h>

// The file one video segment is written into as it records. Writes go
// straight to the descriptor, so a failed one keeps the system's reason
// (errno). The file counts how much of it holds whole fragments: closing
// removes a file that holds none and cuts a partly written fragment off the
// end of one that does, so what is left plays.
class MovSegmentFile {
public:
    MovSegmentFile() = default;
    virtual ~MovSegmentFile();

    MovSegmentFile(const MovSegmentFile&) = delete;
    MovSegmentFile& operator=(const MovSegmentFile&) = delete;

    // Creates path, never over an existing entry; 0 or the errno.
    int create(const QString& path);
    // Writes all of data at the current position; 0 or the errno of the
    // failed write. startsFragment: data is the start of a fragment, so
    // every byte before it belongs to the header or to whole fragments.
    // After a failed write the file takes nothing more.
    int write(const char* data, qint64 length, bool startsFragment);
    // The new position, or minus the errno.
    qint64 seek(qint64 offset, int whence);
    // The file's size, or minus the errno.
    qint64 size() const;
    // The muxer has ended its last fragment: what was written is whole,
    // unless a write failed.
    void markAllWhole();
    // Closes the file, then removes or cuts it as the class comment says.
    void close();

    bool holdsWholeFragment() const { return m_wholeBytes > 0; }

protected:
    // One write(2); a test double fails it the way a full disk does.
    virtual ssize_t writeSome(int descriptor, const char* data, size_t length);

private:
    QString m_path;
    int m_descriptor = -1;
    qint64 m_position = 0;
    qint64 m_wholeBytes = 0;
    int m_fragmentsStarted = 0;
    int m_failure = 0;
};
