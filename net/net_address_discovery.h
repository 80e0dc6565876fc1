#pragma once

#include "net/network_connection.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <memory>

class QNetworkReply;
class QSettings;

namespace vimo::net {

class BoundHttpRequest;

// Finds the public IPv4 address of one network connection: a UPnP gateway
// on its local network first (SSDP search, device description, SOAP
// GetExternalIPAddress), then two HTTPS echo services through a request
// bound to that connection. One finished signal per start, within about 9 s;
// an empty address on failure.
class NetAddressDiscovery : public QObject {
    Q_OBJECT
public:
    explicit NetAddressDiscovery(QObject* parent = nullptr, const NetworkFacts& facts = systemNetworkFacts());
    ~NetAddressDiscovery() override;

    // Two https URLs, tried in order.
    void setHttpsLookupUrls(const QList<QUrl>& urls) { m_httpsLookupUrls = urls; }
    // Seam for tests: where the SSDP search goes (239.255.255.250:1900).
    void setSsdpDestination(const QHostAddress& address, quint16 port);
    NetworkConnection connection() const { return m_connection; }

public slots:
    void start(const QString& connectionId = QString());
    void cancel();

signals:
    void finished(const QString& publicIpv4, const QString& detail);

private:
    struct Candidate {
        QUrl location;
        QString gatewayAddress;
    };
    struct ReplyBuffer {
        QByteArray bytes;
        bool overflow = false;
    };

    void sendSearches();
    void readSsdpResponses();
    bool isFromConnectionSubnet(const QHostAddress& sender, int interfaceIndex) const;
    void takeSsdpAnswer(const QByteArray& payload, const QHostAddress& sender, int interfaceIndex);
    void ssdpWindowElapsed();
    void fetchDeviceDescription(const Candidate& candidate);
    void handleDescription(QNetworkReply* reply, const std::shared_ptr<ReplyBuffer>& buffer, const Candidate& candidate, int generation);
    void requestExternalAddress(const QUrl& controlUrl, const QString& serviceType);
    void handleSoapAnswer(QNetworkReply* reply, const std::shared_ptr<ReplyBuffer>& buffer, int generation);
    void gatewayReplyDone();
    bool isCurrentGatewayStage(int generation) const;
    void startHttpsLookup(int index);
    void beginHttpsStage();
    void abortReplies();
    void handleLookup(BoundHttpRequest* request, const QByteArray& body, const QString& error, int index, int generation);
    void finish(const QString& publicIpv4, const QString& detail);
    void cleanUp();
    QNetworkRequest gatewayRequest(const QUrl& url) const;
    std::shared_ptr<ReplyBuffer> attachBuffer(QNetworkReply* reply, qint64 limit);
    static bool finishBuffer(QNetworkReply* reply, ReplyBuffer& buffer, qint64 limit);

    const NetworkFacts& m_facts;
    bool m_running = false;
    bool m_started = false;
    int m_generation = 0;
    int m_pending = 0;
    QList<Candidate> m_candidates;
    QList<QPointer<QNetworkReply>> m_replies;
    QUdpSocket m_udpSocket;
    QTimer m_ssdpTimer;
    QTimer m_overallTimer;
    QNetworkAccessManager m_network;
    NetworkConnection m_connection;
    QPointer<BoundHttpRequest> m_httpsRequest;
    bool m_httpsStage = false;
    QList<QUrl> m_httpsLookupUrls;
    QHostAddress m_ssdpAddress;
    quint16 m_ssdpPort = 1900;
};

// The "netplay/addressLookupUrls" setting: its https URLs, at most two
// (others are dropped with a line on stderr); the two default services when
// the key is missing.
QList<QUrl> readAddressLookupUrls(const QSettings& settings);
QList<QUrl> defaultAddressLookupUrls();

} // namespace vimo::net
