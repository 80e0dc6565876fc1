// Peers that send each controller kind (17–23) truncated, oversized, out of
// order and under a stale epoch: a raw client with a real identity against a
// hosting controller, and NT1's transport as a host against a joined one.
// Each message is ignored or ends only that peer's link; the other client and
// the game go on, and no file outside the data folder's netplay/ changes.
#include "tests/net/hostile_peer.h"
#include "tests/netplay/netplay_controller_fixture.h"
#include "tests/support/folder_files.h"

#include "netplay/snapshot_transfer.h"

#include <QMap>

#include <functional>

namespace {

using nettest::settle;
using nettest::waitFor;
using vimo::net::MessageKind;

// Raw clients send and record kinds as plain bytes, while NT1's transport takes the enum, so the
// cast to the byte is kept in this one place.
constexpr quint8 kindOf(MessageKind kind) { return quint8(kind); }

// Every file of the data folder outside netplay/ with its bytes.
QMap<QString, QByteArray> filesOutsideNetplay(const QDir& data)
{
    // The prefix test works on keys relative to the data folder. The slash in the prefix matters:
    // a neighbour such as netplay-bans.json does not start with "netplay/", so it stays in the
    // picture and a change to it fails the test.
    QMap<QString, QByteArray> files = folderFiles(data.path());
    files.removeIf([](const QMap<QString, QByteArray>::iterator& it) { return it.key().startsWith(QStringLiteral("netplay/")); });
    return files;
}

QByteArray jsonOp(const QJsonObject& object)
{
    // Compact output has no spaces or line ends, so the length depends on the keys and values
    // alone; paddedOp counts on that.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A session op padded with a "pad" text to exactly size bytes.
QByteArray paddedOp(const QString& op, qsizetype size)
{
    // The op is first measured with an empty pad, then the pad gets the missing bytes. An 'x'
    // needs no escaping and takes one byte, so the sum is exact: the bare "resync" op is 24 bytes,
    // and a size of 16384 gives a pad of 16360. The size must not be below the bare length.
    const QByteArray bare = jsonOp({{QStringLiteral("op"), op}, {QStringLiteral("pad"), QString()}});
    return jsonOp({{QStringLiteral("op"), op}, {QStringLiteral("pad"), QString(size - bare.size(), QLatin1Char('x'))}});
}

// What a case may lead to.
enum class Outcome {
    Ignored,   // no post, no answer, the link stays
    LinkEnds,  // only the sender's link ends
    Posted,    // handed to the session as one post of that name, the link stays
};

// The payload is a function, so a row's buffer, up to a quarter of a megabyte or more, exists only
// while its case is sent. The rows are filled by position, and the flag with a default comes last
// so that most of them can leave it out.
struct HostileCase {
    const char* name;
    quint8 kind;
    std::function<QByteArray()> payload;
    Outcome outcome;
    // The host has a snapshot of epoch 4 in flight to the sender.
    bool snapshotInFlight = false;
};

// The size of 70000 is above the 65536 bytes that the first chunk carries, so after that chunk the
// transfer is still open. The rows with a snapshot in flight need this: their next valid offset is
// 65536 under epoch 4.
const QByteArray kSnapshot = snapshotOf(4, roster({0, 1}), 70000);

// What a raw client sends to a hosting controller.
std::vector<HostileCase> hostCases()
{
    // The inner lambda must copy size and fill, because it runs long after this call has returned.
    const auto bytes = [](qsizetype size, char fill = 'x') { return [=] { return QByteArray(size, fill); }; };
    // Preview, snapshot and configuration rows end the link whatever their size; command, media
    // and op rows end it only one byte past the limit. The rows with a snapshot in flight are each
    // wrong in one respect: offset 1 has the right epoch, offset 65536 has the right place but
    // epoch 3, and a ready under epoch 4 comes too early.
    return {
        {"preview truncated", kindOf(MessageKind::RewindPreview), bytes(3, '\x89'), Outcome::LinkEnds},
        {"preview at the limit", kindOf(MessageKind::RewindPreview), bytes(65536), Outcome::LinkEnds},
        {"preview past the limit", kindOf(MessageKind::RewindPreview), bytes(65537), Outcome::LinkEnds},
        {"command truncated", kindOf(MessageKind::CommandRequest), [] { return QByteArray("{\"type\":1"); },
         Outcome::Ignored},
        {"command at the limit", kindOf(MessageKind::CommandRequest), bytes(vimo::net::kMaxPayload, '{'),
         Outcome::Ignored},
        {"command past the limit", kindOf(MessageKind::CommandRequest), bytes(vimo::net::kMaxPayload + 1, '{'),
         Outcome::LinkEnds},
        {"command from a peer not ready", kindOf(MessageKind::CommandRequest),
         [] { return QByteArray("{\"type\":1,\"value\":1}"); }, Outcome::Ignored},
        {"snapshot header truncated", kindOf(MessageKind::Snapshot), bytes(5, '\0'), Outcome::LinkEnds},
        {"snapshot chunk at the limit", kindOf(MessageKind::Snapshot), bytes(262143, '\1'), Outcome::LinkEnds},
        {"configuration truncated", kindOf(MessageKind::Configuration), [] { return QByteArray("{\"name\":"); },
         Outcome::LinkEnds},
        {"configuration past the limit", kindOf(MessageKind::Configuration), bytes(262144), Outcome::LinkEnds},
        {"media request truncated", kindOf(MessageKind::MediaRequest), bytes(47), Outcome::Ignored},
        {"media request at the limit", kindOf(MessageKind::MediaRequest), bytes(16384), Outcome::Ignored},
        {"media request past the limit", kindOf(MessageKind::MediaRequest), bytes(16385), Outcome::LinkEnds},
        {"media chunk truncated", kindOf(MessageKind::MediaChunk), bytes(3), Outcome::Ignored},
        {"media chunk at the limit", kindOf(MessageKind::MediaChunk), bytes(262143), Outcome::Ignored},
        {"media chunk past the limit", kindOf(MessageKind::MediaChunk), bytes(262144), Outcome::LinkEnds},
        {"op truncated", kindOf(MessageKind::SessionOp), [] { return QByteArray("{\"op\":\"resy"); },
         Outcome::Ignored},
        {"op at the limit", kindOf(MessageKind::SessionOp), [] { return paddedOp(QStringLiteral("resync"), 16384); },
         Outcome::Ignored},
        {"op past the limit", kindOf(MessageKind::SessionOp),
         [] { return paddedOp(QStringLiteral("resync"), 16385); }, Outcome::LinkEnds},
        {"resync from an unmatched peer", kindOf(MessageKind::SessionOp),
         [] { return SessionOps::bareOp(QStringLiteral("resync")); }, Outcome::Ignored},
        {"offset before any header", kindOf(MessageKind::SessionOp),
         [] { return SessionOps::snapshotOffsetOp(0, 4); }, Outcome::Ignored},
        {"ready before the last chunk", kindOf(MessageKind::SessionOp),
         [] { return SessionOps::epochOp(QStringLiteral("snapshot-ready"), 4); }, Outcome::Ignored, true},
        {"offset other than the next", kindOf(MessageKind::SessionOp),
         [] { return SessionOps::snapshotOffsetOp(1, 4); }, Outcome::Ignored, true},
        {"offset under a stale epoch", kindOf(MessageKind::SessionOp),
         [] { return SessionOps::snapshotOffsetOp(65536, 3); }, Outcome::Ignored, true},
        {"ready under a stale epoch", kindOf(MessageKind::SessionOp),
         [] { return SessionOps::epochOp(QStringLiteral("snapshot-ready"), 3); }, Outcome::Ignored, true},
        {"a host's step from a client", kindOf(MessageKind::SessionOp),
         [] { return SessionOps::epochOp(QStringLiteral("step"), 4); }, Outcome::Ignored},
    };
}

// A hosting controller with a well-behaved guest on NT1's transport; each case
// brings a raw client of its own.
class HostileClientFixture : public ControllerFixture {
protected:
    void SetUp() override
    {
        host();
        // Port, secret and host key are read from the invitation, as a real client would get them,
        // and kept for the raw client of each later case.
        ASSERT_TRUE(vimo::net::parseInvitationLink(access->invite(), nullptr, &port, &secret, &hostKey, nullptr));
        guestId = joinRawGuest(guest, guestLog);
        ASSERT_NE(guestId, 0u);
        // Stopped last, once the guest is in. From here the cases call tick() themselves, so a
        // post can be put down either to that tick or to the message just sent.
        access->stopTicks();
    }

    // A raw client with identity n, joined and in the host's table.
    std::unique_ptr<nettest::HostilePeer> hostileJoined(int n, quint64* id)
    {
        // n must be new for each call, since both the identity seed and the nickname come from it.
        // *id must be 0 on entry, or the wait below ends before the host knows the peer.
        auto hostile = std::make_unique<nettest::HostilePeer>(nettest::HostilePeer::bound(secret, hostKey));
        hostile->connectTo(port);
        const QString nickname = QStringLiteral("Hostile%1").arg(n);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT needs a function that returns void.
        // After a failure *id stays 0, and the caller asserts on that.
        EXPECT_TRUE(hostile->join(nettest::seedOf(n), nickname));
        // The id is looked up by nickname in the host's own table, so a successful wait also
        // proves that the host has taken the peer in. The loop does not stop at a match: of two
        // equal nicknames the last would win.
        EXPECT_TRUE(waitFor([&] {
            for (const ParticipantRecord& record : access->participants()) {
                if (record.nickname == nickname)
                    *id = record.id;
            }
            return *id != 0;
        }));
        return hostile;
    }

    // What one tick of the host posts.
    QStringList tickPosts()
    {
        // Calls are only appended to the log, so everything behind the mark was posted during this
        // tick.
        const qsizetype mark = link->calls.size();
        access->tick();
        return link->calls.mid(mark);
    }

    qsizetype snapshotFramesTo(const nettest::HostilePeer& hostile) const
    {
        // The header and the chunks travel under the same kind, so 1 means the header alone and 2
        // the header with the first chunk.
        qsizetype count = 0;
        for (const vimo::net::InboundFrame& frame : hostile.sink.binaries)
            count += frame.kind == kindOf(MessageKind::Snapshot);
        return count;
    }

    vimo::net::NetTransport guest;
    // Declared after the transport it listens to: members are built in this order and destroyed in
    // reverse, so the log never outlives the guest.
    nettest::SignalLog guestLog {guest};
    quint16 port = 0;
    QByteArray hostKey;
    vimo::net::SecretBytes secret;
    quint64 guestId = 0;
};

TEST_F(HostileClientFixture, EachMessageIsIgnoredOrEndsOnlyItsSendersLink)
{
    // QSettings can keep changes in memory for a while. Flushing before the first picture keeps an
    // older change from looking like the work of a message; the flush before the second picture
    // brings out what the messages did change.
    settings.sync();
    const QMap<QString, QByteArray> filesBefore = filesOutsideNetplay(dataDir);
    // Raised before each use, so the cases run as identities 21, 22 and so on. What the host
    // remembers of one sender cannot colour the next case.
    int identity = 20;
    for (const HostileCase& sent : hostCases()) {
        SCOPED_TRACE(sent.name);
        quint64 hostileId = 0;
        const std::unique_ptr<nettest::HostilePeer> hostile = hostileJoined(++identity, &hostileId);
        ASSERT_NE(hostileId, 0u);
        if (sent.snapshotInFlight) {
            // Brings the transfer to its middle: a matched peer is sent the header, and the first
            // chunk follows only when the peer asks for offset 0. The client then stays silent, so
            // the host is left waiting for offset 65536.
            access->markMatched(hostileId);
            emit emulation.networkSnapshotReady(kSnapshot);
            ASSERT_TRUE(waitFor([&] { return snapshotFramesTo(*hostile) == 1; })) << "the header";
            hostile->sendFrame(kindOf(MessageKind::SessionOp), SessionOps::snapshotOffsetOp(0, 4));
            ASSERT_TRUE(waitFor([&] { return snapshotFramesTo(*hostile) == 2; })) << "the first chunk";
        }
        settle(150);
        // This extra tick takes up what the join itself changed, such as the roster. Without it
        // those posts would land in idleTick, and the later comparison with a quiet tick would
        // fail.
        access->tick();
        const QStringList idleTick = tickPosts();
        // Both marks are taken after the ticks, so only what follows the message counts as a
        // reaction to it.
        const qsizetype calls = link->calls.size();
        const qsizetype frames = snapshotFramesTo(*hostile);
        // A copy, not a pointer: the host's record may change under the message, and the old
        // values are needed for the comparison.
        const ParticipantRecord before = *access->participant(hostileId);

        hostile->sendFrame(sent.kind, sent.payload());
        if (sent.outcome == Outcome::LinkEnds) {
            // The two ends are awaited separately, since the host may clear its table later than
            // the client sees the link close. The record must go altogether, not stay as a slot
            // held for a reconnect.
            EXPECT_TRUE(hostile->waitClosed(5000));
            EXPECT_TRUE(waitFor([&] { return !access->hasParticipant(hostileId); }, 5000));
        } else {
            // That nothing happens cannot be waited for, so the message gets a fixed time to show
            // an effect.
            settle(300);
            EXPECT_FALSE(hostile->closed);
            // Must come before tickPosts(), whose own tick adds calls to the same log.
            EXPECT_EQ(link->calls.mid(calls), QStringList());
            // Compared with this case's own quiet tick rather than a fixed list, because a
            // snapshot in flight may hold the game where the other cases do not.
            EXPECT_EQ(tickPosts(), idleTick) << "the hold and the roster are as before";
            EXPECT_EQ(snapshotFramesTo(*hostile), frames) << "no chunk answers it";
            // Stops here if the record is gone, as the next lines dereference it.
            ASSERT_TRUE(access->hasParticipant(hostileId));
            EXPECT_EQ(access->participant(hostileId)->readiness, before.readiness);
            EXPECT_EQ(access->participant(hostileId)->role, before.role);
            // Matters most for the "snapshot-ready" rows: neither an early confirmation nor one
            // under epoch 3 may make the peer ready.
            EXPECT_FALSE(access->isReady(hostileId));
        }
        EXPECT_TRUE(access->hasParticipant(guestId)) << "the other client stays";
        EXPECT_TRUE(controller->isActive());
    }

    // The host's game goes on: its step still reaches the guest.
    const qsizetype mark = guestLog.messages.size();
    emit emulation.networkStepRequested(4);
    // Other messages, such as lobby updates, may arrive around the step, so all messages since the
    // mark are searched instead of just the last one.
    ASSERT_TRUE(waitFor([&] {
        for (qsizetype k = mark; k < guestLog.messages.size(); ++k) {
            if (QJsonDocument::fromJson(guestLog.messages[k]).object().value(QStringLiteral("op")) == QStringLiteral("step"))
                return true;
        }
        return false;
    }));
    settings.sync();
    EXPECT_EQ(filesOutsideNetplay(dataDir), filesBefore);
}

// A raw client that floods "resync" and a content match that comes and goes,
// as a spectator and as a player: a spectator starts no snapshot, a player
// at most the first; the changing content reports wait for their window and
// never hold the game; both are cut off with the reason, the other client
// stays and the host's game runs again.
TEST_F(HostileClientFixture, AFloodOfHandOffRequestsNeverHoldsTheHostsGame)
{
    // With a game and a manifest in place a request can lead to a snapshot. The player row's count
    // of 1 proves it, so the spectator's 0 is not owed to a missing game.
    link->gameLoaded = true;
    access->setHostManifest("manifest");
    // Sent in turn by k % 3, so the content report flips between match and mismatch in every round
    // and never repeats the one before it.
    const QByteArray floods[] = {SessionOps::bareOp(QStringLiteral("resync")),
                                 SessionOps::contentMatchOp(access->hostSignature(), true),
                                 SessionOps::contentMatchOp(QStringLiteral("other"), false)};
    const struct {
        const char* name;
        int role;
        int snapshots;
    } cases[] = {{"spectator", 0, 0}, {"player", 2, 1}};
    int identity = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quint64 hostileId = 0;
        const std::unique_ptr<nettest::HostilePeer> hostile = hostileJoined(++identity, &hostileId);
        ASSERT_NE(hostileId, 0u);
        access->markMatched(hostileId);
        if (c.role > 0)
            access->makeReadyPlayer(hostileId, c.role);
        settle(100);
        access->tick();
        // The epoch of the roster with it starts and reports.
        access->snapshotTaken();
        access->qualityReport(QJsonObject {{QStringLiteral("active"), true}});
        // Read after the roster's own hand-off, so the difference below counts only the snapshots
        // the flood brought about.
        const int requested = link->count(QStringLiteral("requestNetworkSnapshot"));
        const qsizetype mark = link->calls.size();
        // 60 is only an upper bound; sending stops as soon as the client sees its link closed.
        for (int k = 0; k < 60 && !hostile->closed; ++k)
            hostile->sendFrame(kindOf(MessageKind::SessionOp), floods[k % 3]);
        EXPECT_TRUE(hostile->waitClosed(5000)) << "cut off";
        EXPECT_TRUE(waitFor([&] { return !access->hasParticipant(hostileId); }, 5000));
        EXPECT_TRUE(access->statusText().contains(QStringLiteral("Hostile%1").arg(identity)));
        access->tick();
        EXPECT_EQ(link->count(QStringLiteral("requestNetworkSnapshot")) - requested, c.snapshots);
        const QStringList posts = link->calls.mid(mark);
        // Looks at every call since the flood began, so even a short hold that was lifted again
        // would fail here.
        EXPECT_FALSE(posts.contains(QStringLiteral("setNetworkWaiting(true)")));
        EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(false)"));
        EXPECT_TRUE(access->hasParticipant(guestId)) << "the other client stays";
        // Closes a request this row may have left open, so that the next row does not start behind
        // it.
        access->snapshotTaken();
    }
}

// What a host on NT1's transport sends to a joined controller. The
// transport's sender refuses anything past a kind's limit, so the limit itself
// is the largest a host can send; the frame reader's refusal past it is NT1's.
struct ClientCase {
    const char* name;
    MessageKind kind;
    std::function<QByteArray(quint64 guest)> payload;
    Outcome outcome;
    // The name of the expected call without its arguments; read only when the outcome is Posted.
    const char* post = "";
};

std::vector<ClientCase> clientCases()
{
    const auto bytes = [](qsizetype size, char fill = 'x') { return [=](quint64) { return QByteArray(size, fill); }; };
    const auto op = [](const QJsonObject& object) { return [=](quint64) { return jsonOp(object); }; };
    // Only previews are handed on, and without a look at their bytes, so even 3 of them count as
    // Posted. Other rows are sound but for one point: the header of epoch 0 announces a real size,
    // and the "udp" op has a port but a key of 31 characters.
    return {
        {"preview truncated", MessageKind::RewindPreview, bytes(3, '\x89'), Outcome::Posted,
         "applyNetworkRewindPreview"},
        {"preview at the limit", MessageKind::RewindPreview, bytes(65536), Outcome::Posted,
         "applyNetworkRewindPreview"},
        {"command to a client", MessageKind::CommandRequest, [](quint64) { return QByteArray("{\"type\":1,\"value\":1}"); },
         Outcome::Ignored},
        {"snapshot header truncated", MessageKind::Snapshot, bytes(12, '\0'), Outcome::Ignored},
        {"snapshot header of epoch 0", MessageKind::Snapshot,
         [](quint64) { return SnapshotTransfer::header(kSnapshot.size(), 0); }, Outcome::Ignored},
        {"chunk before any header", MessageKind::Snapshot,
         [](quint64) { return SnapshotTransfer::chunk(0, 7, kSnapshot.left(65536)); }, Outcome::Ignored},
        {"chunk at the limit", MessageKind::Snapshot, bytes(262143, '\1'), Outcome::Ignored},
        {"configuration truncated", MessageKind::Configuration, [](quint64) { return QByteArray("{\"name\":\"x"); },
         Outcome::Ignored},
        {"configuration at the limit", MessageKind::Configuration, bytes(262143, '['), Outcome::Ignored},
        {"media request to a client", MessageKind::MediaRequest, bytes(47), Outcome::Ignored},
        {"media request at the limit", MessageKind::MediaRequest, bytes(16384), Outcome::Ignored},
        {"media chunk without a download", MessageKind::MediaChunk, bytes(64), Outcome::Ignored},
        {"media chunk at the limit", MessageKind::MediaChunk, bytes(262143), Outcome::Ignored},
        {"op truncated", MessageKind::SessionOp, [](quint64) { return QByteArray("{\"op\":\"lob"); }, Outcome::Ignored},
        {"op at the limit", MessageKind::SessionOp, [](quint64) { return paddedOp(QStringLiteral("lobby"), 16384); },
         Outcome::Ignored},
        {"step before the snapshot", MessageKind::SessionOp,
         [](quint64) { return SessionOps::epochOp(QStringLiteral("step"), 7); }, Outcome::Ignored},
        {"udp with a short key", MessageKind::SessionOp,
         op({{QStringLiteral("op"), QStringLiteral("udp")}, {QStringLiteral("port"), 4000},
             {QStringLiteral("key"), QString(31, QLatin1Char('A'))}}),
         Outcome::Ignored},
        {"a client's op from the host", MessageKind::SessionOp,
         [](quint64) { return SessionOps::epochOp(QStringLiteral("snapshot-ready"), 7); }, Outcome::Ignored},
    };
}

// A controller joined to a host the test runs on NT1's transport.
class HostileHostFixture : public JoinFixture {
protected:
    void SetUp() override
    {
        // The order is fixed: starting the host yields the invitation that join() needs, and the
        // manifests can be matched only over the link that results.
        startHost();
        join(invite);
        matchManifests();
    }

    // Sends and checks one case; the client's answers to the host are its
    // kind-23 messages.
    void expectOutcome(MessageKind kind, const QByteArray& payload, Outcome outcome, const QString& post)
    {
        // Lets the answers to earlier traffic arrive before the marks are set, or they would count
        // against this case.
        settle(100);
        const qsizetype calls = link->calls.size();
        const qsizetype answers = hostLog.messages.size();
        // A message the sender refused would look just like one the client ignored, so the send
        // itself must succeed. A failed ASSERT leaves only this helper; the caller goes on with
        // its next case.
        ASSERT_TRUE(testHost.sendTo(guestId, kind, payload));
        settle(300);
        EXPECT_TRUE(controller->isActive());
        EXPECT_EQ(access->localPeerId(), guestId) << "the link stays";
        EXPECT_EQ(hostLog.messages.size(), answers) << "no answer";
        const QStringList posted = link->calls.mid(calls);
        if (outcome == Outcome::Posted) {
            // Exactly one post is asserted first, since posted[0] needs an entry. The added
            // bracket makes the whole name match, so a longer name with the same beginning does
            // not pass.
            ASSERT_EQ(posted.size(), 1) << posted.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(posted[0].startsWith(post + QLatin1Char('('))) << posted[0].toStdString();
        } else {
            EXPECT_EQ(posted, QStringList());
        }
    }
};

TEST_F(HostileHostFixture, EachMessageIsIgnoredOrHandedToTheSessionAlone)
{
    settings.sync();
    const QMap<QString, QByteArray> filesBefore = filesOutsideNetplay(dataDir);
    // Unlike the host's cases, these all share one link, so a row that ended it or left state
    // behind would spoil the rows after it.
    for (const ClientCase& sent : clientCases()) {
        SCOPED_TRACE(sent.name);
        expectOutcome(sent.kind, sent.payload(guestId), sent.outcome, QString::fromLatin1(sent.post));
    }
    // One byte more than the "op at the limit" row, and the sender returns false. This is why the
    // table has no rows past a limit.
    EXPECT_FALSE(testHost.sendTo(guestId, MessageKind::SessionOp, paddedOp(QStringLiteral("lobby"), 16385)))
        << "the host's sender keeps to the limit";
    settings.sync();
    EXPECT_EQ(filesOutsideNetplay(dataDir), filesBefore);
}

// During a hand-off: chunks out of order or under another epoch, and a step
// under a stale epoch, are dropped; the right ones still go through.
TEST_F(HostileHostFixture, AHandOffRefusesStaleAndOutOfOrderChunks)
{
    settings.sync();
    const QMap<QString, QByteArray> filesBefore = filesOutsideNetplay(dataDir);
    // The roster names the guest's real id, and the epoch of 7 is the one that the valid header,
    // chunks and step below all carry.
    const QByteArray snapshot = snapshotOf(7, roster({0, guestId}), 70000);
    qsizetype answers = hostLog.messages.size();
    ASSERT_TRUE(testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::header(snapshot.size(), 7)));
    // The client answers the header with one message, which shows that the transfer is open before
    // the bad chunks are tried.
    ASSERT_TRUE(waitFor([&] { return hostLog.messages.size() == answers + 1; }));

    struct Fragment {
        const char* name;
        QByteArray payload;
    };
    // The client now expects offset 0 of epoch 7, and each fragment misses that in its own way:
    // epoch 6, offset 65536, one byte more than the header announced, or only the first 9 bytes of
    // a chunk.
    const QList<Fragment> refused {
        {"a chunk under a stale epoch", SnapshotTransfer::chunk(0, 6, snapshot.left(65536))},
        {"a chunk ahead of its offset", SnapshotTransfer::chunk(65536, 7, snapshot.mid(65536))},
        {"a chunk past the total", SnapshotTransfer::chunk(0, 7, snapshot + QByteArray(1, 'x'))},
        {"a truncated chunk", SnapshotTransfer::chunk(0, 7, QByteArray()).left(9)},
    };
    for (const Fragment& fragment : refused) {
        SCOPED_TRACE(fragment.name);
        expectOutcome(MessageKind::Snapshot, fragment.payload, Outcome::Ignored, QString());
    }
    // The epoch is right but its snapshot has not been applied, so the step is dropped. The same
    // op is granted at the end of the test.
    expectOutcome(MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("step"), 7), Outcome::Ignored, QString());

    answers = hostLog.messages.size();
    // Offset 0 is still accepted, which proves that none of the refused fragments moved the
    // transfer on or broke it off.
    ASSERT_TRUE(testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::chunk(0, 7, snapshot.left(65536))));
    ASSERT_TRUE(waitFor([&] { return hostLog.messages.size() == answers + 1; }));
    ASSERT_TRUE(testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::chunk(65536, 7, snapshot.mid(65536))));
    // The last chunk completes the snapshot and the session is given the configuration. The count
    // covers the whole link, so 1 also means that nothing was applied earlier.
    ASSERT_TRUE(waitFor([&] { return link->count(QStringLiteral("applyNetworkConfiguration")) == 1; }));
    // The test plays the session's part here: the client's second answer is awaited only after the
    // session has reported the snapshot as applied.
    emit emulation.networkSnapshotApplied(true, QString());
    ASSERT_TRUE(waitFor([&] { return hostLog.messages.size() == answers + 2; }));

    // The old epoch is tried again now that steps are being granted, so its refusal can no longer
    // be put down to a missing snapshot.
    expectOutcome(MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("step"), 6), Outcome::Ignored, QString());
    expectOutcome(MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("step"), 7), Outcome::Posted,
                  QStringLiteral("grantNetworkStep"));
    settings.sync();
    EXPECT_EQ(filesOutsideNetplay(dataDir), filesBefore);
}

} // namespace
