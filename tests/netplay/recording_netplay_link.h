/*
 * Takes the place of the session link under a controller, so a test can see what the controller
 * asked for without a session carrying it out. The overrides that return nothing write their name
 * and arguments to one list, in call order, and do not call the base class. The three const
 * queries answer from public fields the test sets and leave no record. Nothing here clears the
 * lists, so a test that wants only later calls must clear them itself.
 */
#pragma once

#include "netplay/netplay_session_link.h"
#include "tests/support/recorded_calls.h"

#include <QStringList>

// A session link for tests: records every post of the controller as text
// ("setNetworkRole(1)") and answers the session values from its fields.
class RecordingNetplayLink : public NetplaySessionLink {
public:
    explicit RecordingNetplayLink(EmulationSession* session)
        : NetplaySessionLink(session)
    {
    }

    // The answers to the session queries. They change only when the test sets them: a recorded
    // closeGameForNetwork(), for one, leaves gameLoaded as it was.
    bool gameLoaded = false;
    bool lacksNetworkState = false;
    Topology topology;
    QStringList calls;
    // The raw bytes of commands and rosters, kept beside their text in calls so that a test can
    // parse them without cutting them out of a recorded string.
    QList<QByteArray> commands;
    QList<QByteArray> rosters;

    QStringList callsNamed(const QString& name) const
    {
        return recordedCallsNamed(calls, name);
    }
    int count(const QString& name) const { return int(callsNamed(name).size()); }

    void startNetplaySession(int mode, const QString& sessionId) override
    {
        // The mode is filled in before the id, so a "%1" inside sessionId is not taken for a
        // placeholder. Mode 1 with the id "abc" gives "startNetplaySession(1, abc)".
        record(QStringLiteral("startNetplaySession(%1, %2)").arg(mode).arg(sessionId));
    }
    void setNetworkRole(int role) override { record(QStringLiteral("setNetworkRole(%1)").arg(role)); }
    void setLocalPeerId(quint64 id) override { record(QStringLiteral("setLocalPeerId(%1)").arg(id)); }
    void setNetworkWaiting(bool waiting) override
    {
        // Flags are written as the words true and false, so an expected string reads
        // "setNetworkWaiting(true)".
        record(QStringLiteral("setNetworkWaiting(%1)").arg(waiting ? "true" : "false"));
    }
    void setNetworkStateFolder(const QString& folder) override
    {
        record(QStringLiteral("setNetworkStateFolder(%1)").arg(folder));
    }
    void requestNetworkSnapshot() override { record(QStringLiteral("requestNetworkSnapshot()")); }
    void applyNetworkConfiguration(const QByteArray& snapshot) override
    {
        // Only the size is kept: a snapshot of 3 bytes gives "applyNetworkConfiguration(3)", and
        // two different snapshots of one length look alike.
        record(QStringLiteral("applyNetworkConfiguration(%1)").arg(snapshot.size()));
    }
    void applyNetworkSlotState(quint32 mask) override
    {
        record(QStringLiteral("applyNetworkSlotState(%1)").arg(mask));
    }
    void dropNetworkParticipant(quint64 id) override { record(QStringLiteral("dropNetworkParticipant(%1)").arg(id)); }
    void applyNetworkRoster(const QByteArray& json) override
    {
        rosters.append(json);
        record(QStringLiteral("applyNetworkRoster(%1)").arg(QString::fromUtf8(json)));
    }
    void grantNetworkStep() override { record(QStringLiteral("grantNetworkStep()")); }
    void closeGameForNetwork() override { record(QStringLiteral("closeGameForNetwork()")); }
    void deliverNetworkDatagram(quint64 peer, const QByteArray& packet) override
    {
        // Peer first, then the packet's size: 20 bytes from peer 7 give "deliverNetworkDatagram(7,
        // 20)".
        record(QStringLiteral("deliverNetworkDatagram(%1, %2)").arg(peer).arg(packet.size()));
    }
    void applyNetworkRewindPreview(const QByteArray& preview) override
    {
        record(QStringLiteral("applyNetworkRewindPreview(%1)").arg(preview.size()));
    }
    void setNetworkLinkCable(bool on) override
    {
        record(QStringLiteral("setNetworkLinkCable(%1)").arg(on ? "true" : "false"));
    }
    void setPortConnected(quint32 port, bool connected) override
    {
        record(QStringLiteral("setPortConnected(%1, %2)").arg(port).arg(connected ? "true" : "false"));
    }
    void runNetworkCommand(const QByteArray& command) override
    {
        commands.append(command);
        record(QStringLiteral("runNetworkCommand(%1)").arg(QString::fromUtf8(command)));
    }
    // The four calls ending in Taken carry no arguments, so a test can tell only how many came and
    // where they stand among the others.
    void networkDatagramTaken() override { record(QStringLiteral("networkDatagramTaken()")); }
    void networkSnapshotTaken() override { record(QStringLiteral("networkSnapshotTaken()")); }
    void networkRewindPreviewTaken() override { record(QStringLiteral("networkRewindPreviewTaken()")); }
    void networkQualityTaken() override { record(QStringLiteral("networkQualityTaken()")); }
    bool isGameLoaded() const override { return gameLoaded; }
    bool coreLacksNetworkState() const override { return lacksNetworkState; }
    Topology controllerTopology() const override { return topology; }

private:
    // The text is what tests compare with, so changing the wording of a call breaks the
    // expectations written against it.
    void record(const QString& call) { calls.append(call); }
};
