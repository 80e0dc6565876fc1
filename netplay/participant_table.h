#pragma once

#include "netplay/participant_record.h"

#include <QList>
#include <QMap>
#include <QString>

// The host's participants keyed by id. A joining peer's nickname is cleaned
// before it is kept, since the host broadcasts it to everyone.
class ParticipantTable {
public:
    // The host's own record: id 0, local, pingMs 0.
    void addHost(const QString& nickname, int role);
    // A peer with a new record (pingMs -1); an existing record keeps its
    // state and takes the new nickname.
    void addPeer(quint64 id, const QString& nickname, int role);
    // A record as it stands, over any of the same id (a client's mirror).
    void put(const ParticipantRecord& record) { m_records.insert(record.id, record); }
    bool remove(quint64 id);
    void clear() { m_records.clear(); }

    bool contains(quint64 id) const { return m_records.contains(id); }
    ParticipantRecord* find(quint64 id);
    const ParticipantRecord* find(quint64 id) const;
    // Unknown ids change nothing; whether a record changed.
    bool setPing(quint64 id, int milliseconds);
    bool setHostNickname(const QString& nickname);

    // Sorted by id.
    QList<ParticipantRecord> records() const { return m_records.values(); }

private:
    QMap<quint64, ParticipantRecord> m_records;
};
