/*
 * Forwards netplay calls to the EmulationSession handed over at construction, passing the
 * arguments on unchanged. The link keeps no state besides that pointer: it neither checks, queues
 * nor orders the calls, so a rule about order has to be kept by the caller or the session. Queries
 * go to the session each time and nothing is cached. Since the forwarding methods are virtual, a
 * subclass can take the calls instead.
 */
#include "netplay/netplay_session_link.h"

#include "session/emulation_session.h"

// The pointer is stored without a null check and the forwarding methods below dereference it, so
// the session must exist and must outlive the last call made through them.
NetplaySessionLink::NetplaySessionLink(EmulationSession* session)
    : m_session(session)
{
}

// The session is not owned: destroying the link leaves it alive.
NetplaySessionLink::~NetplaySessionLink() = default;

void NetplaySessionLink::startNetplaySession(int mode, const QString& sessionId)
{
    m_session->startNetplaySession(mode, sessionId);
}

void NetplaySessionLink::setNetworkRole(int role)
{
    m_session->setNetworkRole(role);
}

void NetplaySessionLink::setLocalPeerId(quint64 id)
{
    m_session->setLocalPeerId(id);
}

void NetplaySessionLink::setNetworkWaiting(bool waiting)
{
    m_session->setNetworkWaiting(waiting);
}

void NetplaySessionLink::setNetworkStateFolder(const QString& folder)
{
    m_session->setNetworkStateFolder(folder);
}

void NetplaySessionLink::requestNetworkSnapshot()
{
    m_session->requestNetworkSnapshot();
}

void NetplaySessionLink::applyNetworkConfiguration(const QByteArray& snapshot)
{
    m_session->applyNetworkConfiguration(snapshot);
}

void NetplaySessionLink::applyNetworkSlotState(quint32 mask)
{
    m_session->applyNetworkSlotState(mask);
}

void NetplaySessionLink::applyNetworkRoster(const QByteArray& json)
{
    m_session->applyNetworkRoster(json);
}

void NetplaySessionLink::dropNetworkParticipant(quint64 id)
{
    m_session->dropNetworkParticipant(id);
}

void NetplaySessionLink::grantNetworkStep()
{
    m_session->grantNetworkStep();
}

void NetplaySessionLink::closeGameForNetwork()
{
    m_session->closeGameForNetwork();
}

void NetplaySessionLink::deliverNetworkDatagram(quint64 peer, const QByteArray& packet)
{
    m_session->deliverNetworkDatagram(peer, packet);
}

void NetplaySessionLink::applyNetworkRewindPreview(const QByteArray& preview)
{
    m_session->applyNetworkRewindPreview(preview);
}

void NetplaySessionLink::setNetworkLinkCable(bool on)
{
    m_session->setNetworkLinkCable(on);
}

void NetplaySessionLink::setPortConnected(quint32 port, bool connected)
{
    m_session->setPortConnected(port, connected);
}

void NetplaySessionLink::runNetworkCommand(const QByteArray& command)
{
    m_session->runNetworkCommand(command);
}

// No argument says which datagram was taken, so the call alone cannot tell one packet from
// another.
void NetplaySessionLink::networkDatagramTaken()
{
    m_session->networkDatagramTaken();
}

void NetplaySessionLink::networkSnapshotTaken()
{
    m_session->networkSnapshotTaken();
}

void NetplaySessionLink::networkRewindPreviewTaken()
{
    m_session->networkRewindPreviewTaken();
}

void NetplaySessionLink::networkQualityTaken()
{
    m_session->networkQualityTaken();
}

bool NetplaySessionLink::isGameLoaded() const
{
    return m_session->isGameLoaded();
}

bool NetplaySessionLink::coreLacksNetworkState() const
{
    return m_session->coreLacksNetworkState();
}

NetplaySessionLink::Topology NetplaySessionLink::controllerTopology() const
{
    // The braces fill Topology in declaration order, adapter then playerCount; both are int, so
    // reordering the struct's fields would swap the values without an error. The two come from
    // separate calls, not from one combined read.
    return {m_session->currentControllerAdapter(), int(m_session->currentPlayerCount())};
}
