// The control messages of NetTransport: the identity handshake on both sides,
// membership news, the heartbeat and the ways a connection ends.
#include "net/net_transport.h"

#include "net/control_message.h"
#include "net/identity_key.h"
#include "net/net_transport_connection.h"
#include "net/nickname_text.h"
#include "net/session_secret.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <openssl/crypto.h>

#include <algorithm>

namespace vimo::net {

namespace {

// Runs the control protocol from first contact to the end of a link. A client sends hello, the
// host answers with a challenge, the client signs it in a proof, and the host replies with welcome
// or reject. Once authenticated, the link carries pings and, towards clients, news of who joined,
// left or changed role, which keeps the client's m_roster in step. Links finally end in dropPeer,
// which frees the record and emits the closing signals. Sending or emitting may free the
// connection or the transport, so code that goes on afterwards checks holds(), contains() or a
// QPointer first.
constexpr qint64 kSilenceMs = 5000;
constexpr qint64 kPingEveryMs = 2000;
constexpr qint64 kAuthenticationMs = 10000;
constexpr int kCloseGraceMs = 1000;
constexpr int kReasonLimit = 256;
constexpr int kRosterLimit = 512;

const QString kRejected = QStringLiteral("rejected");
const QString kSessionBan = QStringLiteral("session-ban");
const QString kPermanentBan = QStringLiteral("permanent-ban");

QString texts(const char* text)
{
    return QString::fromUtf8(text);
}

// Only the two ban causes are taken from the wire as they are. A reject that carries "kicked", for
// example, is reported as "rejected".
QString rejectCause(const QString& cause, const QString& otherwise)
{
    return cause == kSessionBan || cause == kPermanentBan ? cause : otherwise;
}

} // namespace

bool NetTransport::sendControl(Connection* connection, const QJsonObject& message)
{
    return sendFrame(connection, quint8(MessageKind::Control), compactJson(message));
}

// The authenticated flag splits the protocol in two: handshake messages are accepted only before
// it is set, and ping, pong and membership news only after it.
void NetTransport::handleControl(Connection* connection, const QByteArray& payload)
{
    QJsonObject message;
    if (payload.size() > kControlPayloadLimit) {
        dropPeer(connection, QStringLiteral("Control message too large"));
        return;
    }
    if (!readControlMessage(payload, message)) {
        dropPeer(connection, QStringLiteral("Invalid control message"));
        return;
    }
    const QString type = messageType(message);
    if (connection->authenticated) {
        if (type == QLatin1String("ping")) {
            sendControl(connection, controlMessage(QStringLiteral("pong")));
        } else if (type == QLatin1String("pong")) {
            // A pong without an outstanding ping is ignored, so it cannot produce a latency from
            // an old pingSent.
            if (connection->pingOutstanding) {
                connection->pingOutstanding = false;
                emit peerLatency(connection->peerId, int(now() - connection->pingSent));
            }
        } else if (connection->accepted) {
            // Apart from ping and pong, an admitted client has only "leave" to send. Both outcomes
            // end the link and differ in the reason the others see.
            dropPeer(connection, type == QLatin1String("leave") ? QStringLiteral("Left session")
                                                                : QStringLiteral("Unauthorized control message"));
        } else {
            handleClientControl(connection, type, message);
        }
        return;
    }
    // The side that accepted the socket takes hello and proof, the side that connected takes
    // challenge, welcome and reject. A message sent in the wrong direction drops the link.
    if (connection->accepted && type == QLatin1String("hello"))
        handleHello(connection, message);
    else if (connection->accepted && type == QLatin1String("proof"))
        verifyProof(connection, message);
    else if (!connection->accepted && type == QLatin1String("challenge"))
        answerChallenge(connection, message);
    else if (!connection->accepted && type == QLatin1String("welcome"))
        acceptWelcome(connection, message);
    else if (!connection->accepted && type == QLatin1String("reject"))
        handleReject(connection, message);
    else
        dropPeer(connection, QStringLiteral("Unexpected authentication message"));
}

void NetTransport::handleClientControl(Connection* connection, const QString& type, const QJsonObject& message)
{
    if (type == QLatin1String("joined")) {
        const PeerInfo peer = peerInfoFromJson(message.value(QStringLiteral("peer")));
        // News without a usable peer id is skipped and the link stays up.
        if (peer.id == 0)
            return;
        if (!addToClientRoster(peer)) {
            dropPeer(connection, QStringLiteral("Invalid control message"));
            return;
        }
        emit peerJoined(peer);
    } else if (type == QLatin1String("left")) {
        const quint64 id = peerIdFromText(message.value(QStringLiteral("id")));
        // The entry stays in the roster marked as absent, so addToClientRoster no longer counts it
        // and insertRosterEntry may evict it when space is needed.
        for (PeerInfo& peer : m_roster) {
            if (peer.id == id)
                peer.connected = false;
        }
        emit peerLeft(id, textField(message, QStringLiteral("reason")));
    } else if (type == QLatin1String("role")) {
        const quint64 id = peerIdFromText(message.value(QStringLiteral("id")));
        const int role = integerField(message, QStringLiteral("role"), -1);
        // The number is checked before it is cast to Role. A missing field reads as -1 and is
        // ignored like any other value outside 0 to 8.
        if (role < 0 || role > 8)
            return;
        for (PeerInfo& peer : m_roster) {
            if (peer.id == id)
                peer.role = Role(role);
        }
        emit peerRoleChanged(id, Role(role));
    } else if (type == QLatin1String("kick")) {
        // Set before dropPeer, which emits sessionEnded only when a cause is present.
        connection->endCause = rejectCause(textField(message, QStringLiteral("cause")), QStringLiteral("kicked"));
        const QJsonValue reason = message.value(QStringLiteral("reason"));
        dropPeer(connection, reason.isString() ? reason.toString().left(kReasonLimit) : QStringLiteral("Kicked by host"));
    } else if (type == QLatin1String("stop")) {
        connection->endCause = QStringLiteral("host-stopped");
        dropPeer(connection, QStringLiteral("Session stopped"));
    } else {
        dropPeer(connection, QStringLiteral("Invalid control message"));
    }
}

void NetTransport::sendHello(Connection* connection)
{
    connection->psk.clear();
    const QJsonObject hello = controlMessage(
        QStringLiteral("hello"),
        {{QStringLiteral("protocol"), kProtocolVersion},
         {QStringLiteral("nickname"), m_joinOptions.nickname.trimmed()},
         {QStringLiteral("publicKey"), toBase64Url(publicKeyFromSeed(m_joinOptions.identitySeed))},
         {QStringLiteral("password"), m_joinOptions.password.text()}});
    sendControl(connection, hello);
}

void NetTransport::answerChallenge(Connection* connection, const QJsonObject& message)
{
    // A link answers one challenge only; a stored nonce shows that it already has.
    if (!connection->nonce.isEmpty()) {
        dropPeer(connection, QStringLiteral("Duplicate challenge"));
        return;
    }
    const QByteArray nonce = fromBase64Url(textField(message, QStringLiteral("nonce")));
    if (nonce.size() != kSecretSize) {
        dropPeer(connection, QStringLiteral("Invalid challenge"));
        return;
    }
    connection->nonce = nonce;
    // These must be the same bytes that verifyProof builds on the host: nonce, this link's client
    // key and the host's key. Without a host key from the invitation only the nonce is signed.
    const QByteArray proof = m_joinOptions.hostKey.isEmpty()
                                 ? identityProofMessage(nonce)
                                 : identityProofMessage(nonce, connection->boundClientKey, m_joinOptions.hostKey);
    const QByteArray signature = signIdentityProof(m_joinOptions.identitySeed, proof);
    if (signature.size() != 64) {
        dropPeer(connection, QStringLiteral("Identity signing failed"));
        return;
    }
    sendControl(connection, controlMessage(QStringLiteral("proof"), {{QStringLiteral("signature"), toBase64Url(signature)}}));
}

void NetTransport::acceptWelcome(Connection* connection, const QJsonObject& message)
{
    PeerInfo self = peerInfoFromJson(message.value(QStringLiteral("self")));
    if (integerField(message, QStringLiteral("protocol"), 0) != kProtocolVersion) {
        dropPeer(connection, texts("Несовместимая версия сетевой игры."));
        return;
    }
    // The host must return the fingerprint of the key this client signs with, so a welcome meant
    // for another identity is refused.
    if (self.id == 0 || self.identity != identityFingerprint(publicKeyFromSeed(m_joinOptions.identitySeed))) {
        dropPeer(connection, QStringLiteral("Invalid welcome message"));
        return;
    }
    connection->authenticated = true;
    // On a client, id 0 stands for the link to the host: its messages arrive with peerId 0, and
    // its end is reported as peerLeft(0).
    connection->peerId = 0;
    connection->lastPing = now();
    m_localPeerId = self.id;
    insertRosterEntry(self);
    const QPointer<NetTransport> guard(this);
    const QPointer<QSslSocket> socket = connection->socket;
    for (const QJsonValue& element : message.value(QStringLiteral("peers")).toArray()) {
        const PeerInfo peer = peerInfoFromJson(element);
        if (peer.id == 0)
            continue;
        if (!addToClientRoster(peer)) {
            dropPeer(connection, QStringLiteral("Invalid control message"));
            return;
        }
        emit peerJoined(peer);
        // A receiver of peerJoined may have stopped or destroyed the transport, which would leave
        // the connection dangling for the next round.
        if (!guard || !holds(connection, socket))
            return;
    }
    // Emitted last, so receivers find the players already present in the roster.
    emit connected(self);
}

// Inserts first and counts afterwards, so the 513th connected entry makes it return false, and the
// callers then drop the link. Absent entries do not count.
bool NetTransport::addToClientRoster(const PeerInfo& peer)
{
    insertRosterEntry(peer);
    const auto present = std::count_if(m_roster.begin(), m_roster.end(), [](const PeerInfo& entry) { return entry.connected; });
    return present <= kRosterLimit;
}

// At 512 entries a new identity replaces an absent one, the first in identity order and not the
// one longest gone. If all are connected, nothing is evicted and the roster grows past the limit.
// On the host, an evicted identity loses its id and role and comes back as a new peer.
void NetTransport::insertRosterEntry(const PeerInfo& peer)
{
    if (!m_roster.contains(peer.identity) && m_roster.size() >= kRosterLimit) {
        auto departed = std::find_if(m_roster.begin(), m_roster.end(), [](const PeerInfo& entry) { return !entry.connected; });
        if (departed != m_roster.end())
            m_roster.erase(departed);
    }
    m_roster.insert(peer.identity, peer);
}

void NetTransport::handleReject(Connection* connection, const QJsonObject& message)
{
    const QString reason = textField(message, QStringLiteral("reason"), kReasonLimit);
    // The cause must be in place before dropPeer, or the refusal would be emitted as a
    // transportError instead of sessionEnded.
    connection->endCause = rejectCause(textField(message, QStringLiteral("cause")), kRejected);
    dropPeer(connection, reason.isEmpty() ? texts("Доступ запрещён.") : reason);
}

// Checks run in a fixed order: protocol, key binding, name and key, lockout, bans, room, password.
// The password comes last, so a failed attempt is counted only for a peer that could otherwise
// have entered. Passing them all earns a challenge, not a place.
void NetTransport::handleHello(Connection* connection, const QJsonObject& message)
{
    // The nonce is set only when a hello has passed, so a second one on the same link is refused
    // here.
    if (!connection->nonce.isEmpty()) {
        dropPeer(connection, QStringLiteral("Duplicate hello"));
        return;
    }
    if (integerField(message, QStringLiteral("protocol"), 0) != kProtocolVersion) {
        rejectPeer(connection, texts("Несовместимая версия сетевой игры."), kRejected);
        return;
    }
    // A proof over the nonce alone could be relayed from another host that
    // challenged the same player: only proofs bound to this run's key count.
    if (connection->boundClientKey.isEmpty()) {
        rejectPeer(connection, texts("Хост принимает только приглашения с ключом хоста: попросите у хоста новое приглашение."),
                   kRejected);
        return;
    }
    const QString offered = textField(message, QStringLiteral("nickname"));
    const QString nickname = cleanNickname(offered);
    const QByteArray publicKey = fromBase64Url(textField(message, QStringLiteral("publicKey")));
    // The length limit applies to the name as offered, trimmed but not cleaned, so an overlong
    // name is refused even if cleaning would shorten it.
    if (nickname.isEmpty() || offered.trimmed().size() > kPeerNicknameLimit || publicKey.size() != kSecretSize) {
        rejectPeer(connection, texts("Некорректное имя или идентификатор игрока."), kRejected);
        return;
    }
    const QString identity = identityFingerprint(publicKey);
    const QString tooMany = texts("Слишком много попыток ввода пароля.");
    // Failures are counted by source address, so changing the identity key does not give a client
    // new attempts.
    if (m_passwordAttempts.lockedOut(connection->source, now())) {
        rejectPeer(connection, tooMany, kRejected);
        return;
    }
    if (rejectBanned(connection, identity))
        return;
    if (const QString refusal = roomRefusal(connection, identity); !refusal.isEmpty()) {
        rejectPeer(connection, refusal, kRejected);
        return;
    }
    if (!passwordMatches(textField(message, QStringLiteral("password")))) {
        // When recordFailure returns false, the player is told about too many attempts instead of
        // a wrong password.
        const bool counted = m_passwordAttempts.recordFailure(connection->source, now());
        rejectPeer(connection, counted ? texts("Неверный пароль.") : tooMany, kRejected);
        return;
    }
    m_passwordAttempts.forget(connection->source);
    SecretBytes nonce = generateSessionSecret();
    if (nonce.size() != kSecretSize) {
        dropPeer(connection, QStringLiteral("Random generator unavailable"));
        return;
    }
    connection->nonce = QByteArray(nonce.view().data(), nonce.size());
    // These are claims until verifyProof confirms them. The connection's identity field stays
    // empty until admit fills it.
    connection->publicKey = publicKey;
    connection->nickname = nickname;
    connection->claimedIdentity = identity;
    sendControl(connection, controlMessage(QStringLiteral("challenge"), {{QStringLiteral("nonce"), toBase64Url(nonce.view())}}));
}

// Compares SHA-256 digests, since the host keeps no plain password after start. The UTF-8 copy
// made for hashing is wiped before the comparison.
bool NetTransport::passwordMatches(const QString& offered) const
{
    const SecretBytes digest = [&offered] {
        QByteArray text = offered.toUtf8();
        QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
        cleanseArray(text);
        return SecretBytes::takeFrom(hash);
    }();
    return digest.equals(m_passwordDigest);
}

bool NetTransport::rejectBanned(Connection* connection, const QString& identity)
{
    // The permanent table is asked first, so an identity banned both ways is told of the permanent
    // ban.
    if (m_persistentBans.contains(identity)) {
        rejectPeer(connection, texts("Доступ запрещён: вы заблокированы."), kPermanentBan);
        return true;
    }
    if (m_sessionBans.contains(identity)) {
        rejectPeer(connection, texts("Доступ запрещён: вы заблокированы."), kSessionBan);
        return true;
    }
    return false;
}

// An identity already connected takes back its own place; from another
// address it still needs room in that address's share.
QString NetTransport::roomRefusal(const Connection* connection, const QString& identity) const
{
    qsizetype admitted = 0;
    qsizetype fromSource = 0;
    bool returning = false;
    for (const auto& record : m_connections) {
        // The connection asking and links still in their handshake take no place. The limit can
        // therefore be reached while a proof is on its way, which is why verifyProof asks again.
        if (record.get() == connection || !record->authenticated || !record->accepted)
            continue;
        if (record->identity == identity) {
            returning = true;
            // The identity's old link counts neither for the room nor for the address, because
            // admit drops it in favour of the new one.
            continue;
        }
        ++admitted;
        fromSource += record->source == connection->source ? 1 : 0;
    }
    if (!returning && admitted >= m_hostOptions.peerLimit)
        return texts("Комната заполнена.");
    // With a peerLimit of 16 the share is (16 + 1) / 2 = 8, so a ninth client from one address is
    // refused; with 5 it is 3. A returning identity passes the room check above but not this one.
    if (fromSource >= placesPerSource())
        return texts("Комната заполнена для вашего адреса: с одного адреса можно занять не больше половины мест.");
    return {};
}

void NetTransport::verifyProof(Connection* connection, const QJsonObject& message)
{
    // A proof counts only after a hello that was answered with a challenge on this same link.
    if (connection->nonce.size() != kSecretSize || connection->publicKey.size() != kSecretSize
        || connection->boundClientKey.isEmpty()) {
        dropPeer(connection, QStringLiteral("Unexpected identity proof"));
        return;
    }
    const QByteArray signature = fromBase64Url(textField(message, QStringLiteral("signature")));
    const QByteArray proof = identityProofMessage(connection->nonce, connection->boundClientKey, m_hostPair.publicKey);
    if (!verifyIdentityProof(connection->publicKey, proof, signature)) {
        rejectPeer(connection, texts("Не удалось подтвердить идентификатор игрока."), kRejected);
        return;
    }
    const QString identity = connection->claimedIdentity;
    // Room and bans were checked at hello, but others may have been admitted or a ban added while
    // the client was signing.
    if (const QString refusal = roomRefusal(connection, identity); !refusal.isEmpty()) {
        rejectPeer(connection, refusal, kRejected);
        return;
    }
    if (rejectBanned(connection, identity))
        return;
    // Asked last, so the callback sees only proven identities that are not banned and have a
    // place.
    if (m_admissionCheck) {
        const QString refused = m_admissionCheck(identity);
        if (!refused.isEmpty()) {
            rejectPeer(connection, refused.left(kReasonLimit), kRejected);
            return;
        }
    }
    PeerInfo entry = takeRosterEntry(identity);
    entry.nickname = connection->nickname;
    entry.identity = identity;
    entry.connected = true;
    admit(connection, entry);
}

// A known identity gets its earlier id and role back, which lets a player reconnect as the same
// peer. For a new one the next id is only read here; admit advances the counter once the welcome
// is known to fit.
PeerInfo NetTransport::takeRosterEntry(const QString& identity)
{
    PeerInfo entry;
    const auto known = m_roster.constFind(identity);
    if (known != m_roster.constEnd()) {
        entry.id = known->id;
        entry.role = known->role;
    } else {
        entry.id = m_nextPeerId;
    }
    return entry;
}

// Turns a proven connection into a peer. The order matters: measure the welcome, drop the
// identity's older link, fill in the record and roster, send the welcome, then tell the others and
// emit peerJoined.
bool NetTransport::admit(Connection* connection, PeerInfo entry)
{
    QJsonArray others;
    for (const PeerInfo& peer : m_roster) {
        if (peer.connected && peer.identity != entry.identity)
            others.append(peerInfoToJson(peer));
    }
    const QJsonObject welcome = controlMessage(QStringLiteral("welcome"), {{QStringLiteral("protocol"), kProtocolVersion},
                                                                          {QStringLiteral("self"), peerInfoToJson(entry)},
                                                                          {QStringLiteral("peers"), others}});
    const QByteArray welcomeText = compactJson(welcome);
    // The welcome lists the connected peers and so grows with the room. It is measured before any
    // state changes, so a refusal here leaves the roster and the id counter untouched.
    if (welcomeText.size() > kControlPayloadLimit) {
        rejectPeer(connection, texts("Комната заполнена."), kRejected);
        return false;
    }
    // Must precede insertRosterEntry, after which the identity would look known and its id could
    // be handed out again.
    if (!m_roster.contains(entry.identity))
        ++m_nextPeerId;
    const QPointer<NetTransport> self(this);
    const QPointer<QSslSocket> socket = connection->socket;
    for (Connection* other : snapshot()) {
        if (other != connection && contains(other) && other->accepted && other->authenticated
            && other->identity == entry.identity) {
            // Done before the new entry is inserted: dropPeer marks the roster entry with this id
            // as absent, and would otherwise do so to the player who has just returned.
            dropPeer(other, QStringLiteral("Reconnected from another connection"));
            break;
        }
    }
    if (!self || !holds(connection, socket))
        return false;
    connection->identity = entry.identity;
    connection->authenticated = true;
    connection->peerId = entry.id;
    connection->lastPing = now();
    connection->nonce.clear();
    connection->publicKey.clear();
    insertRosterEntry(entry);
    sendFrame(connection, quint8(MessageKind::Control), welcomeText);
    if (!holds(connection, socket))
        return false;
    const QJsonObject joined = controlMessage(QStringLiteral("joined"), {{QStringLiteral("peer"), peerInfoToJson(entry)}});
    // Sending may drop a peer and change m_connections, so the loop runs over a copy and asks
    // contains() before using a pointer from it.
    for (Connection* other : snapshot()) {
        if (!self)
            return false;
        if (other != connection && contains(other) && other->authenticated)
            sendControl(other, joined);
    }
    if (!self)
        return false;
    emit peerJoined(entry);
    return true;
}

// Unlike dropPeer, this lets the reject message leave first, so the client learns the reason and
// the cause.
void NetTransport::rejectPeer(Connection* connection, const QString& reason, const QString& cause)
{
    const QPointer<QSslSocket> socket = connection->socket;
    sendControl(connection, controlMessage(QStringLiteral("reject"),
                                           {{QStringLiteral("reason"), reason}, {QStringLiteral("cause"), cause}}));
    if (holds(connection, socket))
        closeAfterWriting(connection, reason);
}

// disconnectFromHost writes out what is queued before it closes. A peer that does not take the
// data within 1000 ms is cut by the timer.
void NetTransport::closeAfterWriting(Connection* connection, const QString& reason)
{
    connection->dropping = true;
    const QPointer<QSslSocket> socket = connection->socket;
    socket->disconnectFromHost();
    // If nothing was waiting, the socket may disconnect at once and the record may already be
    // gone.
    if (!holds(connection, socket))
        return;
    QTimer::singleShot(kCloseGraceMs, Qt::PreciseTimer, this, [this, socket, reason] {
        if (Connection* record = connectionOf(socket))
            dropPeer(record, reason);
    });
}

// The single end of a connection, whatever the reason. The record is taken out of the transport
// before anything is emitted, so a nested call for the same connection finds nothing and returns.
void NetTransport::dropPeer(Connection* connection, const QString& givenReason)
{
    std::unique_ptr<Connection> record = release(connection);
    if (!record)
        return;
    const QString reason = record->pendingReason.isEmpty() ? givenReason : record->pendingReason;
    record->dropping = true;
    const QPointer<QSslSocket> socket = record->socket;
    if (socket) {
        // Cut off first, so the abort below does not come back through onDisconnected or
        // onSocketError.
        socket->disconnect(this);
        record->heartbeatTimer->disconnect(this);
        record->heartbeatTimer->stop();
    }
    const QPointer<NetTransport> self(this);
    // An admitted client is announced to the others and reported as peerLeft. A client's
    // authenticated link reports sessionEnded if there is a cause, then peerLeft for id 0. A
    // client link that never got that far reports sessionEnded or transportError. An accepted
    // socket that never authenticated ends without a signal.
    if (record->authenticated && record->accepted) {
        auto entry = m_roster.find(record->identity);
        // The id is compared so that only the entry belonging to this connection is marked absent.
        if (entry != m_roster.end() && entry->id == record->peerId)
            entry->connected = false;
        const QJsonObject left = controlMessage(
            QStringLiteral("left"), {{QStringLiteral("id"), QString::number(record->peerId)}, {QStringLiteral("reason"), reason}});
        for (Connection* other : snapshot()) {
            if (!self)
                return;
            if (contains(other) && other->authenticated)
                sendControl(other, left);
        }
        if (self)
            emit peerLeft(record->peerId, reason);
    } else if (record->authenticated) {
        m_localPeerId = 0;
        if (!record->endCause.isEmpty())
            emit sessionEnded(record->endCause, reason);
        if (self)
            emit peerLeft(0, reason);
    } else if (!record->accepted) {
        if (!record->endCause.isEmpty())
            emit sessionEnded(record->endCause, reason);
        else
            emit transportError(reason);
    }
    if (socket) {
        socket->abort();
        // Deletion is left to the event loop because this may be running inside one of the
        // socket's own signals. The local pointer keeps this step working even if a receiver
        // destroyed the transport.
        socket->deleteLater();
    }
}

void NetTransport::heartbeat(QSslSocket* socket)
{
    Connection* connection = connectionOf(socket);
    if (!connection)
        return;
    const qint64 at = now();
    if (!connection->authenticated) {
        // Measured from when the socket was attached, so frames sent during the handshake do not
        // extend the 10 seconds.
        if (at - connection->attachedAt >= kAuthenticationMs)
            dropPeer(connection, QStringLiteral("Authentication timed out"));
        return;
    }
    // The second condition catches a peer that keeps sending but never answers. After a ping at
    // 2000 ms without a pong, the link is cut at the first beat after 7000 ms.
    if (at - connection->lastReceived > kSilenceMs
        || (connection->pingOutstanding && at - connection->pingSent > kSilenceMs)) {
        dropPeer(connection, QStringLiteral("Connection timed out"));
        return;
    }
    // One ping is in flight at a time, so pingSent belongs to the pong that comes back and the
    // latency is right.
    if (!connection->pingOutstanding && at - connection->lastPing >= kPingEveryMs) {
        connection->lastPing = at;
        connection->pingSent = at;
        // The ping's state is set before sending, since sendControl may free the connection.
        connection->pingOutstanding = true;
        sendControl(connection, controlMessage(QStringLiteral("ping")));
    }
}

// Frames that arrived just before the close are handled first, so a final kick, reject or leave
// gives the real reason instead of "Disconnected". Reading may drop the connection, so it is
// looked up again.
void NetTransport::onDisconnected(QSslSocket* socket)
{
    const QPointer<NetTransport> self(this);
    Connection* connection = connectionOf(socket);
    if (connection && socket->bytesAvailable() > 0)
        readFrames(connection);
    if (self && (connection = connectionOf(socket)))
        dropPeer(connection, QStringLiteral("Disconnected"));
}

void NetTransport::onSocketError(QSslSocket* socket)
{
    const QPointer<NetTransport> self(this);
    Connection* connection = connectionOf(socket);
    if (connection && socket->bytesAvailable() > 0)
        readFrames(connection);
    if (!self)
        return;
    connection = connectionOf(socket);
    // A connection being closed on purpose may well report an error. It is left to onDisconnected
    // or the grace timer, which use the intended reason.
    if (connection && !connection->dropping) {
        // Stored before dropPeer, so a receiver of its signals can already read lastSocketError().
        if (!connection->accepted && !connection->authenticated)
            m_lastSocketError = socket->error();
        const QString text = socket->errorString();
        dropPeer(connection, text.isEmpty() ? QStringLiteral("Connection closed") : text);
    }
}

} // namespace vimo::net
