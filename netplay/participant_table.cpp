/*
 * Keeps participant records in a map sorted by id, with the host at id 0 and thus first in
 * records(). Names passed to addHost, addPeer and setHostNickname go through PeerNickname before
 * they are stored. The setters report whether something really changed.
 */
#include "netplay/participant_table.h"

#include "netplay/peer_nickname.h"

void ParticipantTable::addHost(const QString& nickname, int role)
{
    ParticipantRecord record;
    record.nickname = PeerNickname::ownNickname(nickname);
    record.role = role;
    record.local = true;
    record.host = true;
    record.pingMs = 0;
    m_records.insert(0, record);
}

void ParticipantTable::addPeer(quint64 id, const QString& nickname, int role)
{
    auto existing = m_records.find(id);
    if (existing == m_records.end()) {
        // The role argument counts only for a new record; a known peer keeps its role, readiness
        // and ping.
        ParticipantRecord record;
        record.id = id;
        record.role = role;
        existing = m_records.insert(id, record);
    }
    existing->nickname = PeerNickname::peerNickname(nickname, id);
}

bool ParticipantTable::remove(quint64 id)
{
    return m_records.remove(id) > 0;
}

ParticipantRecord* ParticipantTable::find(quint64 id)
{
    const auto it = m_records.find(id);
    // The pointer leads into the map itself, so edits through it change the stored record, and it
    // must not be used after that record is removed or the table cleared.
    return it == m_records.end() ? nullptr : &*it;
}

const ParticipantRecord* ParticipantTable::find(quint64 id) const
{
    const auto it = m_records.constFind(id);
    return it == m_records.constEnd() ? nullptr : &*it;
}

bool ParticipantTable::setPing(quint64 id, int milliseconds)
{
    ParticipantRecord* record = find(id);
    if (!record || record->pingMs == milliseconds)
        return false;
    record->pingMs = milliseconds;
    return true;
}

bool ParticipantTable::setHostNickname(const QString& nickname)
{
    ParticipantRecord* host = find(0);
    const QString cut = PeerNickname::ownNickname(nickname);
    // The comparison uses the cut name, so a name that differs only in surrounding spaces counts
    // as unchanged. A blank name keeps the old one.
    if (!host || cut.isEmpty() || host->nickname == cut)
        return false;
    host->nickname = cut;
    return true;
}
