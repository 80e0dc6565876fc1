#pragma once

#include <QHash>
#include <QString>

namespace vimo::net {

// Failed join passwords per source (see sourceKey) within a minute: five
// failures lock a source out until a minute after its first one. The table
// keeps at most 256 sources; when it is full of live records a new source is
// refused instead of pushing out another's record.
class PasswordAttempts {
public:
    static constexpr int kLimit = 5;
    static constexpr int kSources = 256;
    static constexpr qint64 kWindowMs = 60000;

    // Forgets a stale record of the source; true when it is locked out.
    bool lockedOut(const QString& source, qint64 nowMs);
    // Counts a failure; false when the table has no room for a new source.
    bool recordFailure(const QString& source, qint64 nowMs);
    void forget(const QString& source) { m_records.remove(source); }
    void clear() { m_records.clear(); }
    qsizetype size() const { return m_records.size(); }

private:
    struct Record {
        qint64 firstFailure = 0;
        int failures = 0;
    };

    void removeStale(qint64 nowMs);

    QHash<QString, Record> m_records;
};

} // namespace vimo::net
