#pragma once

// A scriptable UPnP gateway in the peer namespace: an SSDP responder on
// 239.255.255.250:1900 that answers from chosen addresses, and an HTTP
// server on port 5000 of every peer address for descriptions and SOAP calls.
#include "peer_namespace.h"

#include <QHash>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <map>
#include <memory>

namespace nettest {

struct SsdpAnswer {
    QString from;       // the peer address it is sent from
    QByteArray payload;
};

struct HttpAnswer {
    QByteArray bytes;   // the whole answer; empty = never answer
    int delayMs = 0;
};

class FakeGateway : public QObject {
public:
    FakeGateway()
    {
        PeerNamespace inside;
        ready = inside.entered() && m_ssdp.bind(QHostAddress::AnyIPv4, 1900, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
                && m_ssdp.joinMulticastGroup(QHostAddress(QStringLiteral("239.255.255.250")), QNetworkInterface::interfaceFromName(QStringLiteral("vc1")))
                && m_http.listen(QHostAddress::AnyIPv4, 5000);
        for (const char* address : {"10.77.0.2", "10.77.0.3", "10.77.0.4", "203.0.113.5", "192.168.50.2"}) {
            auto socket = std::make_unique<QUdpSocket>();
            ready = ready && socket->bind(QHostAddress(QString::fromLatin1(address)), 0);
            m_senders[QString::fromLatin1(address)] = std::move(socket);
        }
        connect(&m_ssdp, &QUdpSocket::readyRead, this, [this] {
            while (m_ssdp.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = m_ssdp.receiveDatagram();
                searches << datagram.data();
                hopLimits << datagram.hopLimit();
                if (searches.size() == 1) {
                    for (const SsdpAnswer& answer : ssdpAnswers)
                        m_senders.at(answer.from)->writeDatagram(answer.payload, datagram.senderAddress(), quint16(datagram.senderPort()));
                }
            }
        });
        connect(&m_http, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_http.nextPendingConnection())
                serve(socket);
        });
    }

    bool ready = false;
    QList<SsdpAnswer> ssdpAnswers;
    QHash<QByteArray, HttpAnswer> httpAnswers; // by "host:port path"
    QList<QByteArray> searches;
    QList<int> hopLimits;
    QList<QByteArray> requests; // head and body of each request

private:
    void serve(QTcpSocket* socket)
    {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray& line : buffer->first(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < end + 4 + length)
                return;
            requests << *buffer;
            const QList<QByteArray> words = buffer->first(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QByteArray key = socket->localAddress().toString().toLatin1() + ' ' + words.value(1);
            const HttpAnswer answer = httpAnswers.value(key);
            if (answer.bytes.isEmpty())
                return;
            QTimer::singleShot(answer.delayMs, socket, [socket, bytes = answer.bytes] {
                socket->write(bytes);
                socket->disconnectFromHost();
            });
        });
    }

    QUdpSocket m_ssdp;
    QTcpServer m_http;
    std::map<QString, std::unique_ptr<QUdpSocket>> m_senders;
};

inline QByteArray httpOk(const QByteArray& body, const QByteArray& type = "text/xml")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

inline QByteArray ssdpOk(const QByteArray& location, const QByteArray& target = "urn:schemas-upnp-org:device:InternetGatewayDevice:1")
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + target + "\r\nUSN: uuid:test::" + target + "\r\nLOCATION: " + location + "\r\n\r\n";
}

inline QByteArray description(const QByteArray& serviceType, const QByteArray& controlUrl, const QByteArray& before = {})
{
    return "<?xml version=\"1.0\"?>" + before + "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceList><device>"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType><controlURL>/l3f</controlURL></service>"
           "<service><serviceType>" + serviceType + "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
           "<controlURL>" + controlUrl + "</controlURL></service></serviceList></device></deviceList></device></root>";
}

inline QByteArray soapAnswer(const QByteArray& address)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<u:GetExternalIPAddressResponse xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"><NewExternalIPAddress>"
           + address + "</NewExternalIPAddress></u:GetExternalIPAddressResponse></s:Body></s:Envelope>";
}

} // namespace nettest
