// Kicks, session bans and permanent bans in "netplay-bans.json".
#include "foreign_owned_file.h"
#include "hostile_peer.h"
#include "transport_harness.h"

#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>

namespace {

using namespace nettest;

QString ru(const char* text)
{
    return QString::fromUtf8(text);
}

// Gives each test a fresh folder, one host and one client sharing a session secret. Each log is
// declared after the transport it watches, so it is destroyed first.
class Bans : public ::testing::Test {
protected:
    // An empty path means hosting without a ban file. Tests also call this on a host that is
    // already running, to begin a new run with the ban list loaded afresh.
    void startHost(const QString& banFile)
    {
        HostOptions options = hostOptions(secret, 64);
        options.banFilePath = banFile;
        QString error;
        ASSERT_TRUE(host.host(std::move(options), &error)) << error.toStdString();
    }

    // A real client of identity n; true once connected.
    bool join(NetTransport& client, SignalLog& log, int identity)
    {
        QString error;
        // Old lines must go, or a "connected" left from an earlier join would satisfy the wait
        // below.
        log.lines.clear();
        if (!client.connectToHost(joinOptions(host, secret, identity, QStringLiteral("Nick%1").arg(identity)), &error))
            return false;
        // Waiting for either outcome lets a refused join return at once instead of running into
        // the timeout. False alone does not tell a refusal from a timeout, so tests that expect a
        // ban also look in the log.
        return waitFor([&] { return log.startsWith(QStringLiteral("connected")) || log.startsWith(QStringLiteral("sessionEnded")); })
               && log.startsWith(QStringLiteral("connected"));
    }

    // The "data" folder does not exist at first. Saving a ban creates it; tests that need a ban
    // file beforehand make the folder themselves.
    QString banPath() const { return folder.filePath(QStringLiteral("data/netplay-bans.json")); }

    QTemporaryDir folder;
    SecretBytes secret = generateSessionSecret();
    NetTransport host;
    SignalLog hostLog {host};
    NetTransport client;
    SignalLog log {client};
};

TEST_F(Bans, AKickEndsTheLinkWithinASecondEvenWhenTheClientNeverCloses)
{
    startHost(QString());
    // A raw peer stands in for a client here, because NetTransport would close its own side on
    // being kicked and hide whether the host ends the link itself.
    HostilePeer stubborn(HostilePeer::bound(secret, host.hostKey()));
    stubborn.connectTo(host.serverPort());
    ASSERT_TRUE(stubborn.join(seedOf(1), QStringLiteral("S")));
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerJoined 1 0")));
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(host.kickPeer(1, false, false));
    // The wait allows more time than the check below, so a slow disconnect is reported with its
    // measured time and not just as a missing signal.
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft 1 Kicked by host"), 5000)) << hostLog.text();
    EXPECT_LT(elapsed.elapsed(), 2500) << "a second, with room for a loaded machine";
    ASSERT_TRUE(stubborn.waitControl(QStringLiteral("kick")));
    EXPECT_EQ(stubborn.sink.control(QStringLiteral("kick")).value(QStringLiteral("cause")).toString(), QStringLiteral("kicked"));
    // A kick with both ban flags false removes the peer but leaves no entry behind.
    EXPECT_TRUE(host.banList().isEmpty());
    // kickPeer() returns false for an id that has left, for one that was never given out, and on a
    // transport that is not hosting.
    EXPECT_FALSE(host.kickPeer(1, false, false)) << "gone";
    EXPECT_FALSE(host.kickPeer(9, false, false));
    EXPECT_FALSE(client.kickPeer(0, false, false));
}

// Two identities are banned in turn: the first shows the refusal and the lifting by hand, the
// second stays banned so that only the new run can let it back in.
TEST_F(Bans, ASessionBanLastsUntilStop)
{
    startHost(QString());
    NetTransport other;
    SignalLog otherLog(other);
    ASSERT_TRUE(join(other, otherLog, 2));
    ASSERT_TRUE(join(client, log, 1));
    const quint64 otherId = otherLog.selfInfo.id;
    const quint64 clientId = log.selfInfo.id;
    ASSERT_TRUE(host.kickPeer(otherId, false, true));
    ASSERT_TRUE(otherLog.waitFor(QStringLiteral("sessionEnded session-ban Kicked by host"))) << otherLog.text();
    // A guest sees the host as peer 0, so its own removal reads "peerLeft 0", while the remaining
    // guest sees the id of the one who left.
    ASSERT_TRUE(otherLog.waitFor(QStringLiteral("peerLeft 0 Kicked by host")));
    ASSERT_TRUE(log.waitFor(QStringLiteral("peerLeft %1 Kicked by host").arg(otherId))) << "the others hear of it";
    const QJsonArray list = host.banList();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0)[QStringLiteral("fingerprint")].toString(), fingerprintOf(2));
    EXPECT_EQ(list.at(0)[QStringLiteral("nickname")].toString(), QStringLiteral("Nick2"));
    EXPECT_FALSE(list.at(0)[QStringLiteral("persistent")].toBool());

    EXPECT_FALSE(join(other, otherLog, 2));
    // The cause is again session-ban, but the text differs from the one sent with the kick: this
    // is a refusal at the door, before the peer is admitted.
    EXPECT_TRUE(otherLog.has(QStringLiteral("sessionEnded session-ban ") + ru("Доступ запрещён: вы заблокированы."))) << otherLog.text();

    EXPECT_TRUE(host.unban(fingerprintOf(2)));
    // The first call removed the entry, so the second finds nothing to lift and returns false.
    EXPECT_FALSE(host.unban(fingerprintOf(2)));
    EXPECT_TRUE(join(other, otherLog, 2));
    ASSERT_TRUE(host.kickPeer(clientId, false, true));
    // The client must have seen its old link end before it tries to join the new run.
    ASSERT_TRUE(log.waitFor(QStringLiteral("peerLeft 0 Kicked by host")));

    startHost(QString());
    EXPECT_TRUE(join(client, log, 1)) << "a new run forgets session bans";
}

TEST_F(Bans, APermanentBanIsSavedBeforeTheKickAndRefusedNextRun)
{
    startHost(banPath());
    ASSERT_TRUE(join(client, log, 1));
    bool savedFirst = false;
    // The file is looked for at the moment peerLeft is emitted. Checking after the kick would show
    // that the file exists, but not that it was written first.
    QObject::connect(&host, &NetTransport::peerLeft, &host, [&] { savedFirst = QFile::exists(banPath()); });
    ASSERT_TRUE(host.kickPeer(1, true, false));
    ASSERT_TRUE(log.waitFor(QStringLiteral("sessionEnded permanent-ban Kicked by host"))) << log.text();
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft 1 Kicked by host")));
    EXPECT_TRUE(savedFirst);
    // QFile reports owner and user bits separately. The mask drops the owner bits (0x6000) and
    // keeps user, group and other, so equality with 0x0600 also proves that nobody else has
    // access.
    EXPECT_EQ(QFile::permissions(banPath()) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    const QJsonObject saved = QJsonDocument::fromJson(fileBytes(banPath())).object();
    // The file is one JSON object that maps each fingerprint to the nickname held when the ban was
    // made.
    EXPECT_EQ(saved, (QJsonObject {{fingerprintOf(1), QStringLiteral("Nick1")}}));

    startHost(banPath());
    EXPECT_FALSE(join(client, log, 1));
    EXPECT_TRUE(log.has(QStringLiteral("sessionEnded permanent-ban ") + ru("Доступ запрещён: вы заблокированы."))) << log.text();
    const QJsonArray list = host.banList();
    ASSERT_EQ(list.size(), 1);
    // This entry can only have come from the file, since the run that made the ban has ended.
    EXPECT_TRUE(list.at(0)[QStringLiteral("persistent")].toBool());

    EXPECT_TRUE(host.unban(fingerprintOf(1)));
    // Unbanning must reach the file too, or the ban would return when the next run loads it.
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(banPath())).object(), QJsonObject());
    EXPECT_TRUE(join(client, log, 1));
}

TEST_F(Bans, APermanentBanThatCannotBeSavedChangesNothing)
{
    // A regular file sits where the ban folder should be, so the folder cannot be created and the
    // save fails.
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writeBytes(blocker, "a file where the folder must be"));
    startHost(blocker + QStringLiteral("/netplay-bans.json"));
    ASSERT_TRUE(join(client, log, 1));
    hostLog.lines.clear();
    // Both flags are set on purpose: when the permanent part cannot be saved, the session ban must
    // not be left behind either, which the empty list below confirms.
    EXPECT_FALSE(host.kickPeer(1, true, true));
    EXPECT_EQ(hostLog.lines, QStringList {QStringLiteral("transportError Cannot create ban directory")});
    EXPECT_TRUE(host.banList().isEmpty());
    // A kick sent in spite of the failure would need time to arrive, so the link is checked only
    // after a pause.
    settle(300);
    EXPECT_TRUE(client.hasAuthenticatedPeer()) << "nobody kicked";

    // A second host with no ban path at all fails for a different reason and reports its own
    // message. It needs a connected guest so that peer 1 exists to be kicked.
    NetTransport noFile;
    SignalLog noFileLog(noFile);
    HostOptions options = hostOptions(secret);
    QString error;
    ASSERT_TRUE(noFile.host(std::move(options), &error));
    NetTransport guest;
    SignalLog guestLog(guest);
    ASSERT_TRUE(guest.connectToHost(joinOptions(noFile, secret, 3), &error));
    ASSERT_TRUE(guestLog.waitFor(QStringLiteral("connected 1")));
    EXPECT_FALSE(noFile.kickPeer(1, true, false));
    EXPECT_TRUE(noFileLog.has(QStringLiteral("transportError Persistent ban file path is missing")));
}

// The reports come once host() has returned, when its caller listens.
TEST_F(Bans, ReportsBanFilesItCannotReadAndHostsAllTheSame)
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // The first case is one byte over 64 KiB. "{}" is valid, so only its mode is reported. "[" is
    // both open to others and malformed, which fixes the order: the permission notice comes before
    // the parse error.
    const struct {
        QByteArray text;
        QFile::Permissions mode;
        QStringList expected;
    } cases[] = {
        {QByteArray(65537, ' '), ownerOnly, {QStringLiteral("transportError Ban file is too large")}},
        {"not json", ownerOnly, {QStringLiteral("transportError Ban file is invalid")}},
        {"{}", ownerOnly | QFile::ReadOther,
         {QStringLiteral("transportError Ban file was open to other users: it is now owner-only")}},
        {"[", ownerOnly | QFile::WriteGroup,
         {QStringLiteral("transportError Ban file was open to other users: it is now owner-only"),
          QStringLiteral("transportError Ban file is invalid")}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.text.left(10).toStdString());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(banPath()).absolutePath()));
        ASSERT_TRUE(writeBytes(banPath(), item.text));
        // Set in each round, because the file left by the round before keeps its mode, which the
        // host may have tightened.
        ASSERT_TRUE(QFile::setPermissions(banPath(), item.mode));
        // Stopping before the log is cleared keeps the end of the previous run out of the lines
        // compared below.
        host.stop();
        hostLog.lines.clear();
        startHost(banPath());
        // Checked before the event loop turns: by now host() has returned and no ban file report
        // may have been delivered.
        EXPECT_EQ(hostLog.text(), "hosting");
        // The extra one is the "hosting" line that precedes the reports.
        EXPECT_TRUE(waitFor([&] { return hostLog.lines.size() == item.expected.size() + 1; })) << hostLog.text();
        EXPECT_EQ(hostLog.text(), (QStringList {QStringLiteral("hosting")} + item.expected).join(u'\n').toStdString());
        EXPECT_TRUE(host.isHosting());
    }
    // A run stopped before the event loop turns reports nothing.
    hostLog.lines.clear();
    // The file still holds the malformed "[" from the last case, so an error would be due if the
    // run went on. The pause gives a wrongly delivered one time to show.
    startHost(banPath());
    host.stop();
    settle(100);
    EXPECT_FALSE(hostLog.startsWith(QStringLiteral("transportError"))) << hostLog.text();
    // Upper-case and other keys that could never match are not bans.
    ASSERT_TRUE(writeBytes(banPath(), QStringLiteral("{\"%1\":\"up\",\"%2\":\"ok\"}").arg(fingerprintOf(1).toUpper(), fingerprintOf(2)).toUtf8()));
    startHost(banPath());
    ASSERT_EQ(host.banList().size(), 1);
    EXPECT_EQ(host.banList().at(0)[QStringLiteral("fingerprint")].toString(), fingerprintOf(2));
}

// A receiver of transportError may destroy the transport: the ban file's
// load while hosting starts, and a kick or an unban whose save fails, then
// touch nothing more of it (AddressSanitizer sees any access).
TEST_F(Bans, AReceiverMayDestroyTheTransportFromABanFileError)
{
    enum class Step { Load, Kick, Unban };
    for (const Step step : {Step::Load, Step::Kick, Step::Unban}) {
        SCOPED_TRACE(int(step));
        QTemporaryDir place;
        const QString banFolder = place.filePath(QStringLiteral("data"));
        const QString path = banFolder + QStringLiteral("/netplay-bans.json");
        ASSERT_TRUE(QDir().mkpath(banFolder));
        // Loading needs a broken file to raise its error. The other two steps need a valid one, so
        // that nothing is reported at start, and its single entry gives the unban something to
        // remove.
        const QByteArray text = step == Step::Load ? QByteArray("not json")
                                                   : QStringLiteral("{\"%1\":\"old\"}").arg(fingerprintOf(9)).toUtf8();
        ASSERT_TRUE(writeBytes(path, text));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) << "no notice";
        // QPointer turns null when the transport is destroyed, which is how the test notices. The
        // slot has no context object and runs directly inside the emit, so the transport is
        // deleted while its own method is still on the stack.
        QPointer<NetTransport> doomed = new NetTransport;
        QObject::connect(doomed.data(), &NetTransport::transportError, [&doomed] { delete doomed.data(); });
        HostOptions options = hostOptions(secret);
        options.banFilePath = path;
        QString error;
        ASSERT_TRUE(doomed->host(std::move(options), &error)) << error.toStdString();
        if (step == Step::Load) {
            // The load error arrives through the event loop after host() has returned, so this
            // step has to wait. The kick and unban errors are raised within the call itself.
            EXPECT_TRUE(waitFor([&] { return doomed.isNull(); }));
            continue;
        }
        // The ban folder becomes a file, so that saving fails.
        ASSERT_TRUE(QDir(banFolder).removeRecursively());
        ASSERT_TRUE(writeBytes(banFolder, "a file where the folder must be"));
        if (step == Step::Kick) {
            NetTransport guest;
            SignalLog guestLog(guest);
            ASSERT_TRUE(guest.connectToHost(joinOptions(*doomed, secret, 1), &error));
            ASSERT_TRUE(guestLog.waitFor(QStringLiteral("connected 1")));
            EXPECT_FALSE(doomed->kickPeer(1, true, true));
        } else {
            // The entry exists, so false here means that the save failed, not that the fingerprint
            // was unknown.
            EXPECT_FALSE(doomed->unban(fingerprintOf(9)));
        }
        EXPECT_TRUE(doomed.isNull());
        // Does nothing after the expected deletion; it frees the transport when the check above
        // has failed.
        delete doomed.data();
    }
}

// A ban file that others may change and that cannot be made owner-only is
// said so, and its bans hold for the run all the same.
TEST_F(Bans, KeepsTheBansOfAFileThatCannotBeMadeOwnerOnly)
{
    if (!ForeignOwnedFile::available())
        GTEST_SKIP() << "needs root to give the file to another user";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(banPath()).absolutePath()));
    ASSERT_TRUE(writeBytes(banPath(), QStringLiteral("{\"%1\":\"Old\"}").arg(fingerprintOf(1)).toUtf8()));
    // Group write access makes this a file that others may change. The foreign owner set up below
    // then keeps the host from narrowing the mode.
    ASSERT_TRUE(QFile::setPermissions(banPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    {
        // The file needs its other owner only while host() loads it, so the scope ends right after
        // the start. The report is delivered later, once the event loop turns.
        const ForeignOwnedFile foreign(banPath());
        ASSERT_TRUE(foreign.holds());
        startHost(banPath());
    }
    EXPECT_TRUE(hostLog.waitFor(QStringLiteral("transportError Ban file is open to other users and cannot be made "
                                               "owner-only: its bans hold for this session")))
        << hostLog.text();
    ASSERT_EQ(host.banList().size(), 1);
    EXPECT_FALSE(join(client, log, 1));
    EXPECT_TRUE(log.has(QStringLiteral("sessionEnded permanent-ban ") + ru("Доступ запрещён: вы заблокированы."))) << log.text();
    // Another identity still gets in, so the refusal above comes from the loaded ban and not from
    // the state of the file.
    EXPECT_TRUE(join(client, log, 2));
}

// A peer's nickname loses format and control characters, direction overrides
// among them, before the roster, the ban list or the ban file keep it.
TEST_F(Bans, KeepsNicknamesOnlyAsCleaned)
{
    // Each name is followed through every place that keeps it: the welcome sent to the peer, the
    // host's peerJoined, the ban list and the saved file.
    startHost(banPath());
    // In the second case the blanks lie inside the isolates and reach the ends only once those are
    // removed. Trimming therefore has to come after the removal: trimming first would leave " Bob
    // ".
    const struct {
        const char* name;
        QString offered;
        QString kept;
    } cases[] = {
        {"a direction override", QStringLiteral("Ann\u202Egro"), QStringLiteral("Anngro")},
        {"isolates around blanks", QStringLiteral("\u2066 Bob \u2069"), QStringLiteral("Bob")},
        {"a control character", QStringLiteral("Ev\u0007e"), QStringLiteral("Eve")},
    };
    QMap<QString, QString> kept;
    int identity = 1;
    for (const auto& item : cases) {
        HostilePeer peer(HostilePeer::bound(secret, host.hostKey()));
        peer.connectTo(host.serverPort());
        ASSERT_TRUE(peer.join(seedOf(identity), item.offered)) << item.name;
        const PeerInfo self = peerInfoFromJson(peer.sink.control(QStringLiteral("welcome")).value(QStringLiteral("self")));
        EXPECT_EQ(self.nickname, item.kept) << item.name;
        ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerJoined %1 0").arg(self.id))) << item.name;
        EXPECT_EQ(hostLog.joined.last().nickname, item.kept) << item.name;
        ASSERT_TRUE(host.kickPeer(self.id, true, true)) << item.name;
        // The increment takes effect after this identity's fingerprint is used, so the next peer
        // joins as someone not yet banned.
        kept.insert(fingerprintOf(identity++), item.kept);
    }
    const QJsonObject saved = QJsonDocument::fromJson(fileBytes(banPath())).object();
    QMap<QString, QString> listed;
    for (const QJsonValue& entry : host.banList())
        listed.insert(entry[QStringLiteral("fingerprint")].toString(), entry[QStringLiteral("nickname")].toString());
    EXPECT_EQ(listed, kept);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        EXPECT_EQ(saved.value(it.key()).toString(), it.value());

    HostilePeer blank(HostilePeer::bound(secret, host.hostKey()));
    blank.connectTo(host.serverPort());
    ASSERT_TRUE(blank.waitEncrypted());
    // The hello is sent by hand because join() expects to be admitted. Both characters are format
    // characters, so cleaning leaves an empty name, which is refused.
    blank.sendControl(blank.hello(seedOf(9), QStringLiteral("\u200B\u202E")));
    ASSERT_TRUE(blank.waitControl(QStringLiteral("reject")));
    EXPECT_EQ(blank.sink.control(QStringLiteral("reject")).value(QStringLiteral("reason")).toString(),
              ru("Некорректное имя или идентификатор игрока."))
        << "nothing is left of it";
}

// Fills the session ban list through real joins and kicks, then shows that one more ban is turned
// down without losing an entry or kicking the peer.
TEST_F(Bans, HoldsAtMost4096SessionBans)
{
    startHost(QString());
    HostilePeer keeper(HostilePeer::bound(secret, host.hostKey()));
    keeper.connectTo(host.serverPort());
    // The keeper takes identity 0, outside the banned range of 1 to 4096, and stays connected
    // throughout.
    ASSERT_TRUE(keeper.join(seedOf(0), QStringLiteral("Keeper")));
    // The quickest suite: thousands of handshakes follow.
    TlsChoice quick = HostilePeer::bound(secret, host.hostKey());
    quick.ciphers.clear();
    for (const QSslCipher& cipher : pskCiphers()) {
        if (cipher.name().startsWith(QLatin1String("ECDHE")))
            quick.ciphers << cipher;
    }
    QElapsedTimer took;
    took.start();
    for (int k = 1; k <= 4096; ++k) {
        HostilePeer hostile(quick);
        hostile.connectTo(host.serverPort(), QStringLiteral("127.0.0.%1").arg(2 + k % 200));
        ASSERT_TRUE(hostile.join(seedOf(k), QStringLiteral("B"))) << k << hostLog.lines.mid(hostLog.lines.size() - 5).join(QLatin1Char('|')).toStdString()
                                                                   << hostile.closed << hostile.failed << hostile.socket.errorString().toStdString();
        const quint64 id = peerInfoFromJson(hostile.sink.control(QStringLiteral("welcome")).value(QStringLiteral("self"))).id;
        ASSERT_TRUE(host.kickPeer(id, false, true)) << k;
        // Drops the socket at once; waiting for an orderly close would add up over 4096 rounds.
        hostile.socket.abort();
        // Drain what the keeper hears, so that its link stays light.
        keeper.sink.controls.clear();
    }
    EXPECT_EQ(host.banList().size(), 4096);
    std::printf("4096 joins and bans in %lld ms\n", took.elapsed());
    HostilePeer last(HostilePeer::bound(secret, host.hostKey()));
    last.connectTo(host.serverPort());
    // Identity 5000 lies beyond the banned range, so this peer is still free to join.
    ASSERT_TRUE(last.join(seedOf(5000), QStringLiteral("Last")));
    const quint64 lastId = peerInfoFromJson(last.sink.control(QStringLiteral("welcome")).value(QStringLiteral("self"))).id;
    hostLog.lines.clear();
    // At the limit the whole kick is refused, not just the ban: the peer stays connected, and the
    // last kick below can still find it by the same id.
    EXPECT_FALSE(host.kickPeer(lastId, false, true));
    EXPECT_EQ(hostLog.lines, QStringList {QStringLiteral("transportError Session ban limit exceeded")});
    EXPECT_EQ(host.banList().size(), 4096);
    // Without a session ban the limit does not apply; a banned identity is
    // kicked again all the same.
    EXPECT_TRUE(host.kickPeer(lastId, false, false));
}

} // namespace

int main(int argc, char** argv)
{
    // Sockets, timers and queued signals need the application object, so it is created before any
    // test runs and outlives them all.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
