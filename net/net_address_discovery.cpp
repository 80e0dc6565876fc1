/*
 * Runs one address search as a chain of event-driven steps: an SSDP search collects gateways,
 * their descriptions lead to SOAP requests, and if no public address comes of it, up to two HTTPS
 * lookups follow in turn. m_pending counts the open gateway requests; when it falls to 0 the HTTPS
 * stage begins. m_generation changes whenever a run starts, finishes or is cancelled, and
 * callbacks compare it with the number they captured to notice that they are late. After a
 * finished run, cancel has to be called before start works again.
 */
#include "net/net_address_discovery.h"

#include "net/bound_http_request.h"
#include "net/gateway_answers.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSettings>

#include <cstdio>

namespace vimo::net {

namespace {

constexpr int kSearchWindowMs = 2000;
// Counted from start, so it includes the search window: 4000 - 2000 leaves about 2000 ms for the
// gateway requests. With two lookups of 2500 ms each, a run takes about 4000 + 5000 = 9000 ms at
// worst.
constexpr int kGatewayStageMs = 4000;
constexpr int kDatagramsPerPass = 32;
constexpr qint64 kSsdpAnswerLimit = 4096;
constexpr int kGatewaysKept = 2;
constexpr qint64 kDescriptionLimit = 131072;
constexpr qint64 kSoapAnswerLimit = 8192;
constexpr int kGatewayTransferMs = 1800;
constexpr int kLookupTimeoutMs = 2500;

const QString kNoConnection = QStringLiteral("No suitable Ethernet/Wi-Fi connection");
const QString kUndetermined = QStringLiteral("External IPv4 could not be determined");

} // namespace

// facts is kept by reference and must outlive this object.
NetAddressDiscovery::NetAddressDiscovery(QObject* parent, const NetworkFacts& facts)
    : QObject(parent)
    , m_facts(facts)
    , m_ssdpAddress(QStringLiteral("239.255.255.250"))
{
    m_ssdpTimer.setSingleShot(true);
    m_overallTimer.setSingleShot(true);
    // The gateway sits on the local network, so neither its HTTP requests nor the datagrams may go
    // through a configured proxy.
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_udpSocket.setProxy(QNetworkProxy::NoProxy);
    connect(&m_udpSocket, &QUdpSocket::readyRead, this, &NetAddressDiscovery::readSsdpResponses);
    connect(&m_ssdpTimer, &QTimer::timeout, this, &NetAddressDiscovery::ssdpWindowElapsed);
    connect(&m_overallTimer, &QTimer::timeout, this, [this] { startHttpsLookup(0); });
    m_httpsLookupUrls = defaultAddressLookupUrls();
}

NetAddressDiscovery::~NetAddressDiscovery()
{
    ++m_generation;
    m_running = false;
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_replies)) {
        if (reply) {
            // abort emits finished at once, so the reply is disconnected first; otherwise the
            // handler would run on an object that is being destroyed.
            reply->disconnect(this);
            reply->abort();
        }
    }
    if (m_httpsRequest)
        m_httpsRequest->disconnect(this);
}

void NetAddressDiscovery::setSsdpDestination(const QHostAddress& address, quint16 port)
{
    m_ssdpAddress = address;
    m_ssdpPort = port;
}

// m_started stays set after a run ends, so a second call does nothing until cancel. Without a
// suitable connection the finished signal is emitted inside this call, so connect to it
// beforehand.
void NetAddressDiscovery::start(const QString& connectionId)
{
    if (m_running || m_started)
        return;
    m_httpsStage = false;
    m_running = true;
    m_started = true;
    m_candidates.clear();
    ++m_generation;
    m_pending = 0;
    m_connection = findNetworkConnection(connectionId, m_facts);
    if (m_connection.id.isEmpty())
        return finish(QString(), kNoConnection);
    // Port 0 lets the system choose. If the bind fails, the gateway stage is skipped and the HTTPS
    // lookups begin.
    if (!m_udpSocket.bind(QHostAddress(m_connection.ipv4), 0))
        return startHttpsLookup(0);
    // The bind fixes the source address, while this picks the interface on which the multicast
    // search leaves.
    m_udpSocket.setMulticastInterface(QNetworkInterface::interfaceFromIndex(m_connection.interfaceIndex));
    m_udpSocket.setSocketOption(QAbstractSocket::MulticastTtlOption, 2);
    sendSearches();
    m_ssdpTimer.start(kSearchWindowMs);
    m_overallTimer.start(kGatewayStageMs);
}

void NetAddressDiscovery::sendSearches()
{
    for (const char* target : {"urn:schemas-upnp-org:device:InternetGatewayDevice:1", "urn:schemas-upnp-org:device:InternetGatewayDevice:2"})
        m_udpSocket.writeDatagram(ssdpSearchDatagram(target), m_ssdpAddress, m_ssdpPort);
}

void NetAddressDiscovery::readSsdpResponses()
{
    if (!m_running)
        return;
    // The limit per pass keeps a busy network from holding the event loop.
    for (int taken = 0; m_running && !m_httpsStage && m_udpSocket.hasPendingDatagrams() && taken < kDatagramsPerPass; ++taken) {
        if (m_udpSocket.pendingDatagramSize() > kSsdpAnswerLimit) {
            char byte = 0;
            // Reading one byte takes the whole oversized datagram off the queue; the rest of it is
            // discarded. Without the read the loop would meet the same datagram again.
            m_udpSocket.readDatagram(&byte, 1);
            continue;
        }
        const QNetworkDatagram datagram = m_udpSocket.receiveDatagram(kSsdpAnswerLimit);
        takeSsdpAnswer(datagram.data(), datagram.senderAddress(), int(datagram.interfaceIndex()));
    }
    // Answers left over wake the socket's level-triggered notifier again.
}

bool NetAddressDiscovery::isFromConnectionSubnet(const QHostAddress& sender, int interfaceIndex) const
{
    // Index 0 means that the receiving interface is unknown; the subnet test below then decides
    // alone.
    if (interfaceIndex != 0 && interfaceIndex != m_connection.interfaceIndex)
        return false;
    const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(m_connection.interfaceIndex);
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
        if (entry.ip().toString() == m_connection.ipv4 && entry.prefixLength() >= 0)
            return sender.isInSubnet(entry.ip(), entry.prefixLength());
    }
    return false;
}

void NetAddressDiscovery::takeSsdpAnswer(const QByteArray& payload, const QHostAddress& sender, int interfaceIndex)
{
    bool mapped = false;
    const QHostAddress ipv4Sender(sender.toIPv4Address(&mapped));
    if (!mapped || !isFromConnectionSubnet(ipv4Sender, interfaceIndex))
        return;
    const QString senderText = ipv4Sender.toString();
    quint32 value = 0;
    if (!parseDottedIPv4(senderText, value) || !isPrivateGatewayAddress(value))
        return;
    const QUrl location = readSsdpAnswer(payload, senderText);
    if (location.isEmpty())
        return;
    // A gateway may answer both searches with the same location; it is kept once, so its
    // description is not fetched twice.
    for (const Candidate& candidate : std::as_const(m_candidates)) {
        if (candidate.location == location)
            return;
    }
    // The first two different locations win. The sender's address stays with the location because
    // the control URL is checked against it later.
    if (m_candidates.size() < kGatewaysKept)
        m_candidates.append({location, senderText});
}

void NetAddressDiscovery::ssdpWindowElapsed()
{
    m_udpSocket.close();
    if (m_candidates.isEmpty())
        return startHttpsLookup(0);
    // Loops over a copy, since cleanUp empties m_candidates when a run ends.
    const QList<Candidate> candidates = m_candidates;
    for (const Candidate& candidate : candidates)
        fetchDeviceDescription(candidate);
}

QNetworkRequest NetAddressDiscovery::gatewayRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    // A redirect is not followed; it arrives as an ordinary answer, which finishBuffer refuses.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Asks for an uncompressed body, so that the size limits count the same bytes the scanners
    // read.
    request.setRawHeader("Accept-Encoding", "identity");
    // Ends a transfer that stalls for this long; the stage as a whole is bounded by
    // m_overallTimer.
    request.setTransferTimeout(kGatewayTransferMs);
    return request;
}

// Collects the body as it arrives, in a buffer shared by this handler and the one for finished.
// The read buffer holds one byte more than the limit, enough to show that an answer is too long
// without letting it grow further.
std::shared_ptr<NetAddressDiscovery::ReplyBuffer> NetAddressDiscovery::attachBuffer(QNetworkReply* reply, qint64 limit)
{
    auto buffer = std::make_shared<ReplyBuffer>();
    reply->setReadBufferSize(limit + 1);
    connect(reply, &QNetworkReply::readyRead, this, [reply, buffer, limit] {
        if (buffer->overflow || !reply->isOpen())
            return;
        // Compares with the room left, before reading. With a limit of 8192 and 8000 bytes held,
        // 192 more are taken and 193 end the transfer.
        if (reply->bytesAvailable() > limit - buffer->bytes.size()) {
            // Set before abort, which emits finished at once: finishBuffer must already see the
            // overflow.
            buffer->overflow = true;
            reply->abort();
            return;
        }
        buffer->bytes += reply->readAll();
    });
    return buffer;
}

// Takes the bytes that no readyRead has fetched yet, under the same limit, and accepts the answer
// only with status 200, no error and no redirect target.
bool NetAddressDiscovery::finishBuffer(QNetworkReply* reply, ReplyBuffer& buffer, qint64 limit)
{
    if (buffer.overflow || !reply->isOpen() || reply->bytesAvailable() > limit - buffer.bytes.size())
        return false;
    buffer.bytes += reply->readAll();
    return buffer.bytes.size() <= limit && reply->error() == QNetworkReply::NoError
           && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
           && !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

// The generation alone is not enough: the switch to HTTPS happens within one run, and replies
// aborted by it still carry the current number. m_httpsStage tells those apart.
bool NetAddressDiscovery::isCurrentGatewayStage(int generation) const
{
    return generation == m_generation && m_running && !m_httpsStage;
}

void NetAddressDiscovery::fetchDeviceDescription(const Candidate& candidate)
{
    ++m_pending;
    QNetworkReply* reply = m_network.get(gatewayRequest(candidate.location));
    m_replies.append(reply);
    const auto buffer = attachBuffer(reply, kDescriptionLimit);
    const int generation = m_generation;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, buffer, candidate, generation] { handleDescription(reply, buffer, candidate, generation); });
}

void NetAddressDiscovery::handleDescription(QNetworkReply* reply, const std::shared_ptr<ReplyBuffer>& buffer,
                                            const Candidate& candidate, int generation)
{
    if (!isCurrentGatewayStage(generation)) {
        reply->deleteLater();
        return;
    }
    GatewayService service;
    if (finishBuffer(reply, *buffer, kDescriptionLimit) && scanDeviceDescription(buffer->bytes, service)) {
        const QUrl control = candidate.location.resolved(QUrl(service.controlUrl, QUrl::TolerantMode));
        if (isValidGatewayUrl(control, candidate.gatewayAddress, candidate.location.port(80)))
            requestExternalAddress(control, service.serviceType);
    }
    reply->deleteLater();
    m_replies.removeAll(reply);
    // Must come after requestExternalAddress, which raises m_pending itself. For a lone gateway
    // the count goes 1, 2, 1; the other order would touch 0 and start the HTTPS stage while the
    // SOAP request is still to be sent.
    gatewayReplyDone();
}

void NetAddressDiscovery::requestExternalAddress(const QUrl& controlUrl, const QString& serviceType)
{
    ++m_pending;
    QNetworkRequest request = gatewayRequest(controlUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    // The double quotes are part of the header value, around the service type and the action.
    request.setRawHeader("SOAPAction", '"' + serviceType.toLatin1() + "#GetExternalIPAddress\"");
    QNetworkReply* reply = m_network.post(request, externalAddressRequestBody(serviceType));
    m_replies.append(reply);
    const auto buffer = attachBuffer(reply, kSoapAnswerLimit);
    const int generation = m_generation;
    connect(reply, &QNetworkReply::finished, this, [this, reply, buffer, generation] { handleSoapAnswer(reply, buffer, generation); });
}

void NetAddressDiscovery::handleSoapAnswer(QNetworkReply* reply, const std::shared_ptr<ReplyBuffer>& buffer, int generation)
{
    if (!isCurrentGatewayStage(generation)) {
        reply->deleteLater();
        return;
    }
    const QString address = finishBuffer(reply, *buffer, kSoapAnswerLimit) ? scanExternalAddress(buffer->bytes) : QString();
    reply->deleteLater();
    m_replies.removeAll(reply);
    // The first public address ends the run, and finish aborts the other requests. Any other
    // answer just counts as done, so a second gateway or the HTTPS stage can still succeed.
    if (isPublicIPv4(address))
        return finish(address, QStringLiteral("UPnP router"));
    gatewayReplyDone();
}

void NetAddressDiscovery::gatewayReplyDone()
{
    if (--m_pending == 0)
        startHttpsLookup(0);
}

void NetAddressDiscovery::abortReplies()
{
    // The list is taken out first because abort runs the finished handlers inside this loop, and
    // they may also work on m_replies. Callers must have set m_httpsStage or cleared m_running by
    // now, so that these handlers see a closed stage and return early.
    const QList<QPointer<QNetworkReply>> replies = std::exchange(m_replies, {});
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
}

void NetAddressDiscovery::beginHttpsStage()
{
    // Has to precede abortReplies: the aborted replies would otherwise count as gateway answers
    // and lower m_pending.
    m_httpsStage = true;
    m_ssdpTimer.stop();
    m_overallTimer.stop();
    m_udpSocket.close();
    abortReplies();
    m_pending = 0;
}

void NetAddressDiscovery::startHttpsLookup(int index)
{
    if (!m_running)
        return;
    // The search window, the overall timer and the last gateway reply can each ask for the first
    // lookup; the first to do so wins and the others end here.
    if (m_httpsStage && index == 0)
        return;
    if (!m_httpsStage)
        beginHttpsStage();
    if (index > 1)
        return finish(QString(), kUndetermined);
    auto* request = new BoundHttpRequest(this);
    m_httpsRequest = request;
    const int generation = m_generation;
    connect(request, &BoundHttpRequest::finished, this, [this, request, index, generation](const QByteArray& body, const QString& error) {
        handleLookup(request, body, error, index, generation);
    });
    // value gives an empty URL instead of reading past the end when fewer than two are set.
    request->start(m_httpsLookupUrls.value(index), m_connection, kLookupTimeoutMs);
}

void NetAddressDiscovery::handleLookup(BoundHttpRequest* request, const QByteArray& body, const QString& error, int index,
                                       int generation)
{
    // A late signal from an older request must not clear the pointer to a newer one.
    if (m_httpsRequest == request)
        m_httpsRequest = nullptr;
    // Deleted later, as this runs inside the request's own signal.
    request->deleteLater();
    if (generation != m_generation || !m_running)
        return;
    const QString text = QString::fromLatin1(body).trimmed();
    if (error.isEmpty() && isPublicIPv4(text))
        return finish(text, QStringLiteral("HTTPS on selected interface"));
    // Later, so that a failure inside start does not nest the next lookup in it.
    QTimer::singleShot(0, this, [this, index, generation] {
        // The run may have been cancelled, or a new one started, before the timer fires.
        if (generation == m_generation)
            startHttpsLookup(index + 1);
    });
}

void NetAddressDiscovery::cleanUp()
{
    m_ssdpTimer.stop();
    m_overallTimer.stop();
    m_udpSocket.close();
    abortReplies();
    m_candidates.clear();
    m_pending = 0;
    if (BoundHttpRequest* request = m_httpsRequest.data()) {
        // Cleared before cancel, so that the member no longer names the request while it is being
        // stopped.
        m_httpsRequest = nullptr;
        request->cancel();
        request->deleteLater();
    }
}

void NetAddressDiscovery::finish(const QString& publicIpv4, const QString& detail)
{
    if (!m_running)
        return;
    // Both marks change before cleanUp, whose aborts run the reply handlers at once; they then
    // find the run over. The cleared flag also keeps a second result from being emitted.
    m_running = false;
    ++m_generation;
    cleanUp();
    // Emitted last, with timers, socket and requests already stopped, so a slot may call cancel
    // and then start from here.
    emit finished(publicIpv4, detail);
}

// Ends the run without a finished signal. It is also the way to make start usable again after a
// finished run, since it clears m_started.
void NetAddressDiscovery::cancel()
{
    if (!m_running && !m_started)
        return;
    ++m_generation;
    m_running = false;
    m_started = false;
    cleanUp();
}

QList<QUrl> defaultAddressLookupUrls()
{
    return {QUrl(QStringLiteral("https://api.ipify.org")), QUrl(QStringLiteral("https://ipv4.icanhazip.com"))};
}

// A key that is present but holds no usable URL gives an empty list, not the defaults. Once two
// URLs are taken, a further valid one is dropped with the same message as an invalid one.
QList<QUrl> readAddressLookupUrls(const QSettings& settings)
{
    const QString key = QStringLiteral("netplay/addressLookupUrls");
    if (!settings.contains(key))
        return defaultAddressLookupUrls();
    QList<QUrl> urls;
    for (const QString& text : settings.value(key).toStringList()) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("https") && urls.size() < 2) {
            urls << url;
            continue;
        }
        std::fprintf(stderr, "Ignored address lookup URL in %s: %s\n", qPrintable(key), qPrintable(url.toDisplayString()));
    }
    return urls;
}

} // namespace vimo::net
