#pragma once

#include <QByteArray>
#include <QString>

class EmulationSession;

// The netplay controller's only way to the emulation session: each call posts
// a command or writes one of the session's atomic values. Tests give a link
// that records the calls instead; the session's signals are still connected
// on the session object itself.
class NetplaySessionLink {
public:
    struct Topology {
        int adapter = 0;
        int playerCount = 2;
    };

    explicit NetplaySessionLink(EmulationSession* session);
    virtual ~NetplaySessionLink();

    NetplaySessionLink(const NetplaySessionLink&) = delete;
    NetplaySessionLink& operator=(const NetplaySessionLink&) = delete;

    // The object whose signals the controller connects.
    EmulationSession* emulation() const { return m_session; }

    virtual void startNetplaySession(int mode, const QString& sessionId);
    virtual void setNetworkRole(int role);
    virtual void setLocalPeerId(quint64 id);
    virtual void setNetworkWaiting(bool waiting);
    virtual void setNetworkStateFolder(const QString& folder);
    virtual void requestNetworkSnapshot();
    virtual void applyNetworkConfiguration(const QByteArray& snapshot);
    virtual void applyNetworkSlotState(quint32 mask);
    virtual void applyNetworkRoster(const QByteArray& json);
    virtual void dropNetworkParticipant(quint64 id);
    virtual void grantNetworkStep();
    virtual void closeGameForNetwork();
    virtual void deliverNetworkDatagram(quint64 peer, const QByteArray& packet);
    virtual void applyNetworkRewindPreview(const QByteArray& preview);
    virtual void setNetworkLinkCable(bool on);
    virtual void setPortConnected(quint32 port, bool connected);
    virtual void runNetworkCommand(const QByteArray& command);
    // The hand-shake: a payload or datagram announced by the session was taken.
    virtual void networkDatagramTaken();
    virtual void networkSnapshotTaken();
    virtual void networkRewindPreviewTaken();
    virtual void networkQualityTaken();
    virtual bool isGameLoaded() const;
    virtual bool coreLacksNetworkState() const;
    virtual Topology controllerTopology() const;

private:
    EmulationSession* const m_session;
};
