#pragma once

#include "net/invitation_link.h"
#include "netplay/netplay_controller.h"
#include "netplay/netplay_lobby.h"
#include "session/emulation_session.h"
#include "tests/net/transport_harness.h"
#include "tests/netplay/recording_netplay_link.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// Reaches the controller's handlers and tables the way its connections would.
class NetplayControllerTestAccess {
public:
    using MessageKind = vimo::net::MessageKind;

    explicit NetplayControllerTestAccess(NetplayController& controller)
        : c(controller)
    {
    }

    vimo::net::NetTransport& transport() { return c.transport; }
    vimo::net::NetDatagramChannel& datagramChannel() { return c.datagramChannel; }
    void deliver(quint64 peer, MessageKind kind, const QByteArray& payload) { c.handleMessage(peer, kind, payload); }
    void deliverOp(quint64 peer, const QJsonObject& op)
    {
        deliver(peer, MessageKind::SessionOp, QJsonDocument(op).toJson(QJsonDocument::Compact));
    }
    void localCommand(const QByteArray& command) { c.onLocalCommand(command); }
    void peerLeft(quint64 peer, const QString& reason) { c.onPeerLeft(peer, reason); }
    void tick() { c.onTick(); }
    void sendSnapshot(quint64 id, const QByteArray& snapshot) { c.sendSnapshot(id, snapshot); }
    void sessionOpFrom(quint64 id, const QByteArray& op) { c.handleMessage(id, vimo::net::MessageKind::SessionOp, op); }
    // The session's snapshot arrived and went to nobody: the next request may start one.
    void snapshotTaken()
    {
        c.resyncPending = false;
        c.gameWaits.snapshotNotComing();
        c.evaluateHold();
    }
    // The host's session reports its rollback session's figures.
    void qualityReport(const QJsonObject& quality) { c.onQualityChanged(quality); }
    void snapshotReady(const QByteArray& snapshot) { c.onSnapshotReady(snapshot); }
    // The participant took the whole snapshot in flight to it and confirms it.
    void confirmSnapshot(quint64 id)
    {
        c.snapshotOffsets.insert(id, c.outgoingSnapshots.value(id).size());
        c.handleMessage(id, vimo::net::MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("snapshot-ready"), c.snapshotEpoch));
    }
    bool snapshotInFlightTo(quint64 id) const { return c.outgoingSnapshots.contains(id); }
    // The host's ticks only when the test calls tick().
    void stopTicks() { c.tickTimer.stop(); }
    void sessionEnded(const QString& cause) { c.onSessionEnded(cause, QString()); }

    // A client session as a join would leave it, without a host.
    void becomeClient(quint64 localId)
    {
        c.active = true;
        c.hosting = false;
        c.localPeerId = localId;
    }
    // A peer in the host's tables, as joining and the hand-off would make it.
    void addPeer(quint64 id, int role, bool ready, bool datagramReady = false)
    {
        c.participants.addPeer(id, QStringLiteral("peer%1").arg(id), role);
        c.participants.find(id)->readiness = QStringLiteral("rom-missing");
        if (ready)
            c.readyPeers.insert(id);
        if (datagramReady)
            c.datagramReadyPeers.insert(id);
    }
    void makeReadyPlayer(quint64 id, int role)
    {
        c.participants.find(id)->role = role;
        c.readyPeers.insert(id);
    }
    ParticipantRecord* participant(quint64 id) { return c.participants.find(id); }
    bool hasParticipant(quint64 id) const { return c.participants.contains(id); }
    bool isWaitingFor(quint64 id) const { return c.reconnectWaits.contains(id); }
    // A lookup running as the discovery would leave it, and its answer.
    void beginLookup() { c.addressLookup.begin(c.hosting); }
    qsizetype incomingSnapshotCapacity() const { return c.incomingSnapshot.capacity(); }
    void addressFound(const QString& address) { c.onAddressFound(address, QString()); }
    quint16 serverPort() const { return c.transport.serverPort(); }
    void setAllowCommands(bool allowed) { c.setAllowCommands(allowed); }
    void setHostManifest(const QByteArray& manifest) { c.setHostManifest(manifest); }
    QString hostSignature() const { return c.hostSignature; }
    void setLocalManifest(const QByteArray& manifest) { c.setLocalManifest(manifest); }
    // Matched, reachable and in the roster, as its first hand-off leaves it.
    void markMatched(quint64 id)
    {
        c.participants.find(id)->matched = true;
        c.datagramReadyPeers.insert(id);
        c.rosterAdmitted.insert(id);
    }
    bool inRoster(quint64 id) const { return c.rosterAdmitted.contains(id); }
    bool waitsForTurn(quint64 id) const { return c.gameBudget.waitsForTurn(id); }
    // What the host's budget charged last, as identities, and whether the
    // game stood still.
    QSet<QString> chargedNow() const { return c.gameBudget.charged(); }
    bool standingNow() const { return c.gameBudget.standing(); }
    bool handOffRunning() const { return c.gameWaits.handOffRunning(); }
    QString identityOf(quint64 id) const { return c.identityOf(id); }
    qint64 heldInWindow(quint64 id) const { return c.gameBudget.heldInWindow(c.identityOf(id), c.waitNow()); }
    qint64 gameHeldInWindow() const { return c.gameBudget.gameHeldInWindow(c.waitNow()); }
    void datagramReady(quint64 id) { c.onDatagramPeerReady(id); }
    bool isReady(quint64 id) const { return c.readyPeers.contains(id); }
    quint64 localPeerId() const { return c.localPeerId; }
    void setSynced(bool synced) { c.synced = synced; }
    void setLocalRole(int role) { c.localRole = role; }
    bool linkCable() const { return c.linkCable; }
    int playerCount() const { return c.playerCount; }
    int adapter() const { return c.adapter; }
    int localRole() const { return c.localRole; }
    bool allowCommands() const { return c.allowCommands; }
    QString statusText() const { return c.statusText; }
    QString sessionId() const { return c.sessionId; }
    QString invite() const { return c.invitationText(InvitationKind::Plain); }
    QString inviteWithPassword() const { return c.invitationText(InvitationKind::WithPassword); }
    bool holdsSessionSecrets() const { return c.holdsSessionSecrets(); }
    QList<ParticipantRecord> participants() const { return c.participants.records(); }

private:
    NetplayController& c;
};

// A controller on an idle emulation session, its posts recorded, its warning
// boxes and signals kept as text.
class ControllerFixture : public ::testing::Test {
protected:
    ControllerFixture()
        : settings(dataDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        settings.setValue(QStringLiteral("netplay/nickname"), QStringLiteral("Host"));
        auto recording = std::make_unique<RecordingNetplayLink>(&emulation);
        link = recording.get();
        NetplayControllerSeams seams;
        seams.link = std::move(recording);
        seams.clock = &clock;
        seams.reconnectIntervalMs = 20;
        seams.networkFacts = &facts;
        seams.warning = [this](const QString& title, const QString& text) { warnings << title + ": " + text; };
        controller = std::make_unique<NetplayController>(&emulation, std::move(seams), dataDir.path(), &settings);
        access = std::make_unique<NetplayControllerTestAccess>(*controller);
        QObject::connect(controller.get(), &NetplayController::notice, [this](const QString& text) { notices << text; });
        QObject::connect(controller.get(), &NetplayController::sessionEnded,
                         [this](const QString& text) { endings << text; });
        QObject::connect(controller.get(), &NetplayController::activeChanged,
                         [this](bool active) { activeChanges << active; });
    }

    ~ControllerFixture() override
    {
        access.reset();
        controller.reset();
    }

    // Hosting on a free port through the lobby's create request.
    void host(const QString& address = QStringLiteral("127.0.0.1"), const QString& password = QString())
    {
        emit controller->lobbyWindow()->createRequested(0, address, password, QString());
        ASSERT_TRUE(controller->isActive()) << warnings.join(QLatin1Char('\n')).toStdString();
    }

    QJsonObject lobbyState() const { return controller->lobbyWindow()->state(); }

    // Joins a raw transport to the hosting controller through its invitation;
    // the guest's id once the controller lists it, 0 when it did not join.
    quint64 joinRawGuest(vimo::net::NetTransport& guest, nettest::SignalLog& guestLog)
    {
        vimo::net::NetJoinOptions options;
        if (!vimo::net::parseInvitationLink(access->invite(), &options.host, &options.port, &options.secret,
                                            &options.hostKey, nullptr))
            return 0;
        options.identitySeed = nettest::seedOf(3);
        options.nickname = QStringLiteral("Guest");
        QString error;
        if (!guest.connectToHost(std::move(options), &error))
            return 0;
        if (!nettest::waitFor([&] { return guestLog.selfInfo.id != 0 && access->hasParticipant(guestLog.selfInfo.id); }))
            return 0;
        return guestLog.selfInfo.id;
    }

    static QByteArray command(int type, int value)
    {
        return QStringLiteral("{\"type\":%1,\"value\":%2}").arg(type).arg(value).toUtf8();
    }

    QTemporaryDir dataHolder;
    QDir dataDir {dataHolder.path()};
    EmulationSession emulation {QStringLiteral("/nonexistent/vcstandin_libretro.so"), dataHolder.path()};
    QSettings settings;
    nettest::ManualClock clock;
    nettest::NoNetworkFacts facts;
    RecordingNetplayLink* link = nullptr;
    std::unique_ptr<NetplayController> controller;
    std::unique_ptr<NetplayControllerTestAccess> access;
    QStringList warnings;
    QStringList notices;
    QStringList endings;
    QList<bool> activeChanges;
};

// The roster of a snapshot: the host (id 0) as player 1, the others as player 2.
inline QJsonArray roster(const QList<quint64>& ids)
{
    QJsonArray entries;
    for (const quint64 id : ids)
        entries.append(QJsonObject {{QStringLiteral("id"), QString::number(id)}, {QStringLiteral("role"), id == 0 ? 1 : 2}});
    return entries;
}

// A snapshot as the host's session builds it: the JSON part and some state.
inline QByteArray snapshotOf(quint64 epoch, const QJsonArray& roster, qsizetype stateBytes = 8)
{
    const QJsonObject json {
        {QStringLiteral("epoch"), QString::number(epoch)},
        {QStringLiteral("configuration"),
         QJsonObject {{QStringLiteral("linkCable"), false}, {QStringLiteral("playerCount"), 2},
                      {QStringLiteral("controllers"), QJsonArray {QJsonObject {{QStringLiteral("kind"), 1}}}}}},
        {QStringLiteral("roster"), roster}};
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(quint32(text.size()), bytes.data());
    return bytes + text + QByteArray(stateBytes, 's');
}

inline QJsonObject opOf(const QByteArray& message)
{
    return QJsonDocument::fromJson(message).object();
}

// The controller joined to a host the test runs on NT1's transport.
class JoinFixture : public ControllerFixture {
protected:
    void startHost(const QString& password = QString())
    {
        secret = vimo::net::generateSessionSecret();
        vimo::net::HostOptions options = nettest::hostOptions(secret);
        options.password = vimo::net::SecretBytes::fromText(password);
        QString error;
        ASSERT_TRUE(testHost.host(std::move(options), &error)) << error.toStdString();
        invite = vimo::net::makeInvitationLink(QStringLiteral("127.0.0.1"), testHost.serverPort(), secret,
                                               testHost.hostKey());
    }

    void join(const QString& link, const QString& password = QString())
    {
        emit controller->lobbyWindow()->joinRequested(link, password);
        ASSERT_TRUE(controller->isActive()) << warnings.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(nettest::waitFor([&] { return access->localPeerId() != 0; }));
        guestId = access->localPeerId();
    }

    // Both sides with the same empty media manifest.
    void matchManifests()
    {
        const QByteArray manifest = QByteArrayLiteral("{\"files\":[]}");
        access->setHostManifest(manifest);
        access->setLocalManifest(manifest);
    }

    // The host's view of what the controller sent it since the mark.
    QList<QJsonObject> opsSince(qsizetype mark) const
    {
        QList<QJsonObject> ops;
        for (qsizetype k = mark; k < hostLog.messages.size(); ++k)
            ops.append(opOf(hostLog.messages[k]));
        return ops;
    }
    bool waitForOps(qsizetype count) const
    {
        return nettest::waitFor([&] { return hostLog.messages.size() >= count; }, 5000);
    }

    vimo::net::NetTransport testHost;
    nettest::SignalLog hostLog {testHost};
    vimo::net::SecretBytes secret;
    QString invite;
    quint64 guestId = 0;
};
