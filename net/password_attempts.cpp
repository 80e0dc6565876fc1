/*
 * Counts failures per source in a hash, each record carrying the time of its first failure.
 * recordFailure does not check the age of a record it finds, so call lockedOut first to drop an
 * expired one.
 */
#include "net/password_attempts.h"

namespace vimo::net {

bool PasswordAttempts::lockedOut(const QString& source, qint64 nowMs)
{
    const auto record = m_records.find(source);
    if (record == m_records.end())
        return false;
    // The window runs from the first failure: one at 1000 expires at 61000, however many followed.
    if (nowMs - record->firstFailure >= kWindowMs) {
        m_records.erase(record);
        return false;
    }
    return record->failures >= kLimit;
}

bool PasswordAttempts::recordFailure(const QString& source, qint64 nowMs)
{
    // Only a new source meeting a full table triggers the sweep; known sources are still counted.
    if (!m_records.contains(source) && m_records.size() >= kSources) {
        removeStale(nowMs);
        if (m_records.size() >= kSources)
            return false;
    }
    Record& record = m_records[source];
    if (record.failures == 0)
        record.firstFailure = nowMs;
    ++record.failures;
    return true;
}

void PasswordAttempts::removeStale(qint64 nowMs)
{
    for (auto record = m_records.begin(); record != m_records.end();) {
        if (nowMs - record->firstFailure >= kWindowMs)
            record = m_records.erase(record);
        else
            ++record;
    }
}

} // namespace vimo::net
