// Address checks and the readers of gateway answers; discovery without a connection.
#include "net/gateway_answers.h"
#include "net/net_address_discovery.h"
#include "transport_harness.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace vimo::net;

TEST(PublicIPv4, EveryExcludedRangeAtBothEdges)
{
    const char* excluded[][2] = {
        {"0.0.0.0", "0.255.255.255"},     {"10.0.0.0", "10.255.255.255"},   {"100.64.0.0", "100.127.255.255"},
        {"127.0.0.0", "127.255.255.255"}, {"169.254.0.0", "169.254.255.255"}, {"172.16.0.0", "172.31.255.255"},
        {"192.0.0.0", "192.0.0.255"},     {"192.0.2.0", "192.0.2.255"},     {"192.88.99.0", "192.88.99.255"},
        {"192.168.0.0", "192.168.255.255"}, {"198.18.0.0", "198.19.255.255"}, {"198.51.100.0", "198.51.100.255"},
        {"203.0.113.0", "203.0.113.255"}, {"224.0.0.0", "255.255.255.255"},
    };
    const char* outside[][2] = {
        {"1.0.0.0", "9.255.255.255"},     {"11.0.0.0", "100.63.255.255"},   {"100.128.0.0", "126.255.255.255"},
        {"128.0.0.0", "169.253.255.255"}, {"169.255.0.0", "172.15.255.255"}, {"172.32.0.0", "191.255.255.255"},
        {"192.0.1.0", "192.0.1.255"},     {"192.0.3.0", "192.88.98.255"},   {"192.88.100.0", "192.167.255.255"},
        {"192.169.0.0", "198.17.255.255"}, {"198.20.0.0", "198.51.99.255"},  {"198.51.101.0", "203.0.112.255"},
        {"203.0.114.0", "223.255.255.255"},
    };
    for (const auto& range : excluded) {
        EXPECT_FALSE(isPublicIPv4(QString::fromLatin1(range[0]))) << range[0];
        EXPECT_FALSE(isPublicIPv4(QString::fromLatin1(range[1]))) << range[1];
    }
    for (const auto& range : outside) {
        EXPECT_TRUE(isPublicIPv4(QString::fromLatin1(range[0]))) << range[0];
        EXPECT_TRUE(isPublicIPv4(QString::fromLatin1(range[1]))) << range[1];
    }
    for (const char* text : {"01.2.3.4", "1.2.3.04", "1.2.3", "1.2.3.4.5", " 1.2.3.4", "1.2.3.4\n", "1.2.3.256", "1.2.3.1000", "", "1.2.3.-4", "١.2.3.4"})
        EXPECT_FALSE(isPublicIPv4(QString::fromUtf8(text))) << text;
}

TEST(GatewayAnswers, SsdpAnswersAndGatewayUrls)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\nst: urn:schemas-upnp-org:device:InternetGatewayDevice:2\r\nLocation : http://192.168.1.1:5000/d.xml\r\n\r\n";
    EXPECT_EQ(readSsdpAnswer(ok, QStringLiteral("192.168.1.1")), QUrl(QStringLiteral("http://192.168.1.1:5000/d.xml")));
    EXPECT_TRUE(readSsdpAnswer(ok, QStringLiteral("192.168.1.2")).isEmpty()) << "another host than the sender";
    EXPECT_TRUE(readSsdpAnswer("HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: http://192.168.1.1/\r\n\r\n", QStringLiteral("192.168.1.1")).isEmpty());
    EXPECT_TRUE(readSsdpAnswer("http/1.1 200 OK\r\n", QStringLiteral("192.168.1.1")).isEmpty());
    QByteArray longerStatus = ok;
    longerStatus.replace("200 OK", "2001 OK");
    EXPECT_TRUE(readSsdpAnswer(longerStatus, QStringLiteral("192.168.1.1")).isEmpty()) << "status 2001";
    struct Case {
        const char* url;
        int expectedPort;
        bool valid;
    };
    for (const Case& c : std::initializer_list<Case> {
             {"http://192.168.1.1/x", -1, true},
             {"http://192.168.1.1/x", 80, true},
             {"http://192.168.1.1:81/x", 80, false},
             {"https://192.168.1.1/x", -1, false},
             {"http://user@192.168.1.1/x", -1, false},
             {"http://192.168.1.1/x#f", -1, false},
             {"http://192.168.1.1/x#", -1, false},
         })
        EXPECT_EQ(isValidGatewayUrl(QUrl(QString::fromLatin1(c.url)), QStringLiteral("192.168.1.1"), c.expectedPort), c.valid) << c.url;
    EXPECT_FALSE(isValidGatewayUrl(QUrl(QStringLiteral("http://8.8.8.8/")), QStringLiteral("8.8.8.8"), -1)) << "a public gateway";
}

TEST(GatewayAnswers, DescriptionAndSoapScans)
{
    GatewayService service;
    const QByteArray nested = "<root><a><service><serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType>"
                              "<x><controlURL>/inner</controlURL></x><controlURL>/ppp</controlURL></service></a></root>";
    ASSERT_TRUE(scanDeviceDescription(nested, service));
    EXPECT_EQ(service.controlUrl, QStringLiteral("/ppp"));
    EXPECT_FALSE(scanDeviceDescription("<!DOCTYPE r [<!ENTITY e \"x\">]><root/>", service));
    EXPECT_FALSE(scanDeviceDescription("<root><service><serviceType> urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
                                       "<controlURL>/c</controlURL></service></root>", service)) << "untrimmed text";
    EXPECT_FALSE(scanDeviceDescription("<root><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
                                       "<controlURL></controlURL></service></root>", service));
    EXPECT_FALSE(scanDeviceDescription("<root><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1\n</serviceType>"
                                       "<controlURL>/c</controlURL></service></root>", service)) << "a final line break";
    EXPECT_EQ(scanExternalAddress("<e><NewExternalIPAddress> 1.2.3.4\n</NewExternalIPAddress></e>"), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(scanExternalAddress("<!DOCTYPE e><e><NewExternalIPAddress>1.2.3.4</NewExternalIPAddress></e>"), QString());
    EXPECT_EQ(scanExternalAddress("<e><NewExternalIPAddress>1.2.3.4</e>"), QString()) << "a reader error";
}

TEST(AddressDiscovery, WithoutAConnectionItFinishesBeforeStartReturns)
{
    const nettest::NoNetworkFacts facts;
    NetAddressDiscovery discovery(nullptr, facts);
    QStringList results;
    QObject::connect(&discovery, &NetAddressDiscovery::finished, [&](const QString& address, const QString& detail) {
        results << address + u'|' + detail;
    });
    discovery.start();
    EXPECT_EQ(results, QStringList {QStringLiteral("|No suitable Ethernet/Wi-Fi connection")});
    discovery.start();
    EXPECT_EQ(results.size(), 1) << "no second result without a cancel";
    discovery.cancel();
    discovery.start(QStringLiteral("eth0"));
    EXPECT_EQ(results.size(), 2);
}

TEST(AddressDiscovery, LookupUrlsSettingKeepsHttpsOnly)
{
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(readAddressLookupUrls(settings), defaultAddressLookupUrls());
    settings.setValue(QStringLiteral("netplay/addressLookupUrls"),
                      QStringList {QStringLiteral("http://a.example/"), QStringLiteral("https://b.example/"), QStringLiteral("ftp://c.example/"),
                                   QStringLiteral("https://d.example/")});
    EXPECT_EQ(readAddressLookupUrls(settings), (QList<QUrl> {QUrl(QStringLiteral("https://b.example/")), QUrl(QStringLiteral("https://d.example/"))}));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
