// Kicks and bans of NetTransport: the session and permanent ban tables and
// the ban file behind the permanent ones.
#include "net/net_transport.h"

#include "app/text_cut.h"
#include "net/control_message.h"
#include "net/net_transport_connection.h"

#include <QTimer>

#include <utility>

namespace vimo::net {

namespace {

// Carries out kicks and keeps the bans. Session bans live in memory only, while the permanent
// table is also written to the ban file by saveBans. A change to the permanent table is made in
// memory first, then written, and undone if the write fails. A kick records its bans, sends the
// peer a control message with reason and cause, and leaves the closing to closeAfterWriting.
// Emitted signals may destroy the transport, so members are touched after one only once a QPointer
// to it has been checked.
constexpr qsizetype kSessionBanLimit = 4096;
constexpr int kKickGraceMs = 1000;
// What a peer keeps of a kick's reason.
constexpr qsizetype kKickReasonLimit = 256;

} // namespace

// Returns false when no such client is connected or a ban cannot be recorded. Once the bans are in
// place it returns true, even if the link has ended by then.
bool NetTransport::kickPeer(quint64 peerId, bool permanent, bool sessionBan, const QString& givenReason)
{
    Connection* connection = m_hostingActive ? findConnection(peerId) : nullptr;
    if (!connection || !connection->accepted)
        return false;
    const QString identity = connection->identity;
    if (permanent && m_hostOptions.banFilePath.isEmpty()) {
        emit transportError(QStringLiteral("Persistent ban file path is missing"));
        return false;
    }
    // Banning an identity again adds no entry, so with 4096 entries a repeated ban still passes
    // and a new one is refused.
    if (sessionBan && !m_sessionBans.contains(identity) && m_sessionBans.size() >= kSessionBanLimit) {
        emit transportError(QStringLiteral("Session ban limit exceeded"));
        return false;
    }
    const QPointer<NetTransport> self(this);
    if (permanent) {
        // A second ban overwrites the stored nickname, so a failed write has to put the old entry
        // back instead of removing the ban.
        const bool hadBan = m_persistentBans.contains(identity);
        const QString previous = m_persistentBans.value(identity);
        m_persistentBans.insert(identity, m_roster.value(identity).nickname);
        if (!saveBans()) {
            if (!self)
                return false;
            if (hadBan)
                m_persistentBans.insert(identity, previous);
            else
                m_persistentBans.remove(identity);
            return false;
        }
    }
    if (sessionBan)
        m_sessionBans.insert(identity);
    if (!contains(connection))
        return true;

    const QPointer<QSslSocket> socket = connection->socket;
    const QString reason
        = givenReason.isEmpty() ? QStringLiteral("Kicked by host") : cutAtCodePoint(givenReason, kKickReasonLimit);
    // dropPeer prefers this over the reason it is given, so a peer that closes first is still
    // reported with the kick's reason and not as "Disconnected".
    connection->pendingReason = reason;
    // From here on readFrames handles nothing more from this peer.
    connection->dropping = true;
    const QString cause = permanent ? QStringLiteral("permanent-ban") : sessionBan ? QStringLiteral("session-ban")
                                                                                     : QStringLiteral("kicked");
    sendControl(connection, controlMessage(QStringLiteral("kick"),
                                           {{QStringLiteral("reason"), reason}, {QStringLiteral("cause"), cause}}));
    // Sending can itself drop the connection, for instance on a full send queue, so the record is
    // looked up again before use.
    if (self && holds(connection, socket))
        closeAfterWriting(connection, reason);
    return true;
}

QJsonArray NetTransport::banList() const
{
    // Merging into a set lists an identity banned both ways once, as persistent.
    QSet<QString> fingerprints = m_sessionBans;
    for (auto ban = m_persistentBans.begin(); ban != m_persistentBans.end(); ++ban)
        fingerprints.insert(ban.key());
    QJsonArray list;
    for (const QString& fingerprint : fingerprints) {
        const bool persistent = m_persistentBans.contains(fingerprint);
        const QString nickname = persistent ? m_persistentBans.value(fingerprint) : m_roster.value(fingerprint).nickname;
        list.append(QJsonObject {{QStringLiteral("fingerprint"), fingerprint},
                                 {QStringLiteral("nickname"), nickname},
                                 {QStringLiteral("persistent"), persistent}});
    }
    return list;
}

bool NetTransport::unban(const QString& fingerprint)
{
    const bool persistent = m_persistentBans.contains(fingerprint);
    const QString nickname = m_persistentBans.value(fingerprint);
    const bool session = m_sessionBans.contains(fingerprint);
    if (!persistent && !session)
        return false;
    m_persistentBans.remove(fingerprint);
    m_sessionBans.remove(fingerprint);
    const QPointer<NetTransport> self(this);
    if (persistent && !saveBans()) {
        if (!self)
            return false;
        // The write failed, so the ban goes back into both tables as it was before the call.
        m_persistentBans.insert(fingerprint, nickname);
        if (session)
            m_sessionBans.insert(fingerprint);
        return false;
    }
    return true;
}

void NetTransport::loadBans()
{
    m_sessionBans.clear();
    m_banFileReports.clear();
    QString error;
    QString notice;
    const bool read = readBanFile(m_hostOptions.banFilePath, m_persistentBans, &error, &notice);
    if (!notice.isEmpty())
        m_banFileReports << notice;
    if (!read)
        m_banFileReports << error;
}

// The caller of host() is not listening yet while it runs, so what the ban
// file's load found is emitted from the event loop, once per hosting run.
void NetTransport::reportBanFileLater()
{
    if (m_banFileReports.isEmpty())
        return;
    QTimer::singleShot(0, this, [this] {
        const QPointer<NetTransport> self(this);
        // The list is emptied before the first signal, so a receiver that calls back into the
        // transport cannot have the same reports emitted twice.
        const QStringList reports = std::exchange(m_banFileReports, {});
        for (const QString& report : reports) {
            if (!self || !m_hostingActive)
                return;
            emit transportError(report);
        }
    });
}

bool NetTransport::saveBans()
{
    QString error;
    if (writeBanFile(m_hostOptions.banFilePath, m_persistentBans, &error))
        return true;
    if (!error.isEmpty())
        emit transportError(error);
    return false;
}

} // namespace vimo::net
