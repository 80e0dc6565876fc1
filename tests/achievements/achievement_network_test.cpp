// The transport against real local servers: URL policy, limits, the
// request template, redirects, stalls and certificates.

#include "achievements/achievement_network.h"
#include "achievements/local_http_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace {

struct Answer {
    quint64 id = 0;
    int status = -1;
    QByteArray body;
};

AchievementServer loopbackServer(quint16 port, const char* scheme = "http")
{
    QString warning;
    const AchievementServer server = parseAchievementServer(
        QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port), &warning);
    EXPECT_TRUE(warning.isEmpty()) << qPrintable(warning);
    return server;
}

class NetworkTest : public ::testing::Test {
protected:
    void attach(AchievementNetwork& network)
    {
        QObject::connect(&network, &AchievementNetwork::response, &network,
                         [this](quint64 id, int status, const QByteArray& body) {
                             answers.append({id, status, body});
                         });
    }

    bool waitFor(qsizetype count, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (answers.size() < count && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return answers.size() >= count;
    }

    static AchievementHttpRequest request(quint64 id, const QString& url, const QByteArray& body = "r=ping")
    {
        AchievementHttpRequest request;
        request.requestId = id;
        request.url = url;
        request.postData = body;
        return request;
    }

    QList<Answer> answers;
};

TEST(AchievementUrlPolicy, StandardServer)
{
    const AchievementServer server;
    struct Case {
        const char* url;
        bool badge;
        bool allowed;
    };
    const Case cases[] = {
        {"https://retroachievements.org/dorequest.php", false, true},
        {"https://retroachievements.org:443/dorequest.php", false, true},
        {"https://retroachievements.org:8443/dorequest.php", false, false},
        {"http://retroachievements.org/dorequest.php", false, false},
        {"https://u:p@retroachievements.org/dorequest.php", false, false},
        {"https://retroachievements.org/dorequest.php#x", false, false},
        {"https://api.retroachievements.org/dorequest.php", false, false},
        {"https://media.retroachievements.org/Badge/1.png", true, true},
        {"https://media.retroachievements.org/Images/1.png", true, true},
        {"https://media.retroachievements.org/badge/1.png", true, false},
        {"https://retroachievements.org/Images/1.png", true, true},
        {"https://retroachievements.org/Badge/1.png", true, false},
        {"https://media.retroachievements.org/Badge/1.png", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server.allowsTransportUrl(QUrl(QString::fromLatin1(c.url)), c.badge), c.allowed) << c.url;
}

TEST(AchievementUrlPolicy, ServerSetting)
{
    struct Case {
        const char* text;
        const char* address; // empty: ignored with a warning
    };
    const Case cases[] = {
        {"", "https://retroachievements.org"},
        {"https://ra.example.net:8443", "https://ra.example.net:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:9", "http://localhost:9"},
        {"http://[::1]:7", "http://[::1]:7"},
        {"http://ra.example.net", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"https://u@ra.example.net", nullptr},
        {"https://ra.example.net/path", nullptr},
        {"not a url", nullptr},
    };
    for (const Case& c : cases) {
        QString warning;
        const AchievementServer server = parseAchievementServer(QString::fromLatin1(c.text), &warning);
        if (c.address) {
            EXPECT_EQ(server.address(), QString::fromLatin1(c.address)) << c.text;
            EXPECT_TRUE(warning.isEmpty()) << c.text;
        } else {
            EXPECT_EQ(server.address(), QStringLiteral("https://retroachievements.org")) << c.text;
            EXPECT_FALSE(warning.isEmpty()) << c.text;
        }
    }
    // A refused address is named without its user information.
    for (const char* secret : {"https://user:s3cret@ra.example.net", "https://user:s3cret@ra.example.net/p@th",
                               "http://user:s3cret@ra.example.net:80", "user:s3cret@ra.example.net",
                               "https://us er:s3cret@ra.example.net", "https://user:s3/cret@ra.example.net",
                               "https://user:s3cret:@ra.example.net", "https://user:s3%cret@ra.example.net"}) {
        QString warning;
        parseAchievementServer(QString::fromLatin1(secret), &warning);
        EXPECT_FALSE(warning.isEmpty()) << secret;
        EXPECT_FALSE(warning.contains(QLatin1String("s3"))) << warning.toStdString();
        EXPECT_FALSE(warning.contains(QLatin1String("cret"))) << warning.toStdString();
        EXPECT_FALSE(warning.contains(QLatin1String("user"))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QLatin1String("ra.example.net"))) << warning.toStdString();
    }
    const AchievementServer custom = parseAchievementServer(QStringLiteral("http://127.0.0.1:8080"), nullptr);
    EXPECT_TRUE(custom.allowsTransportUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/dorequest.php")), false));
    EXPECT_FALSE(custom.allowsTransportUrl(QUrl(QStringLiteral("http://127.0.0.1:8081/dorequest.php")), false));
    EXPECT_TRUE(custom.allowsTransportUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/Badge/1.png")), true));
}

TEST(AchievementRequestTemplate, FixedAgentNoRedirectsNoCache)
{
    const QNetworkRequest request
        = AchievementNetwork::buildRequest(QUrl(QStringLiteral("https://retroachievements.org/x")));
    EXPECT_EQ(request.rawHeader("User-Agent"), QByteArray("VimoCorvisio/0.12.0 rcheevos/12.5.0"));
    EXPECT_EQ(request.transferTimeout(), 15000);
    EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              int(QNetworkRequest::ManualRedirectPolicy));
    EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
              int(QNetworkRequest::AlwaysNetwork));
    EXPECT_FALSE(request.attribute(QNetworkRequest::CacheSaveControlAttribute).toBool());
}

TEST_F(NetworkTest, RefusalsAnswerAtOnceWithStatusZero)
{
    LocalHttpServer server([](const HttpExchange&) { return HttpAnswer::reply(200, "{}"); });
    AchievementNetwork network(loopbackServer(server.port()), nullptr);
    attach(network);
    const QString url = QStringLiteral("http://127.0.0.1:%1/dorequest.php").arg(server.port());
    network.performRequest(request(1, QStringLiteral("https://127.0.0.1:%1/dorequest.php").arg(server.port())));
    network.performRequest(request(2, QStringLiteral("http://localhost:%1/dorequest.php").arg(server.port())));
    network.performRequest(request(3, url, QByteArray(AchievementNetwork::kRequestBodyLimit + 1, 'a')));
    ASSERT_EQ(answers.size(), 3);
    for (const Answer& answer : answers) {
        EXPECT_EQ(answer.status, 0);
        EXPECT_TRUE(answer.body.isEmpty());
    }
    network.performRequest(request(4, url, QByteArray(AchievementNetwork::kRequestBodyLimit, 'a')));
    ASSERT_TRUE(waitFor(4));
    EXPECT_EQ(answers[3].status, 200);
    ASSERT_EQ(server.exchanges().size(), 1);
    EXPECT_EQ(server.exchanges()[0].body.size(), AchievementNetwork::kRequestBodyLimit);
}

TEST_F(NetworkTest, PostAndGetCarryTheTemplate)
{
    LocalHttpServer server([](const HttpExchange& exchange) {
        if (exchange.path == "/moved")
            return HttpAnswer::reply(302, "moved", "Location: /elsewhere\r\n");
        if (exchange.path == "/missing")
            return HttpAnswer::reply(404, "nothing here");
        return HttpAnswer::reply(200, "{\"Success\":true}");
    });
    AchievementNetwork network(loopbackServer(server.port()), nullptr);
    attach(network);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    network.performRequest(request(1, base + QStringLiteral("/dorequest.php"), "r=login2&u=u&p=p"));
    network.performRequest(request(2, base + QStringLiteral("/dorequest.php?r=x"), QByteArray()));
    network.performRequest(request(3, base + QStringLiteral("/moved")));
    network.performRequest(request(4, base + QStringLiteral("/missing")));
    ASSERT_TRUE(waitFor(4));
    std::sort(answers.begin(), answers.end(), [](const Answer& a, const Answer& b) { return a.id < b.id; });
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].body, QByteArray("{\"Success\":true}"));
    EXPECT_EQ(answers[2].status, 302);
    EXPECT_EQ(answers[2].body, QByteArray("moved"));
    EXPECT_EQ(answers[3].status, 404);
    EXPECT_EQ(answers[3].body, QByteArray("nothing here"));
    ASSERT_EQ(server.exchanges().size(), 4) << "the redirect was not followed";
    for (const HttpExchange& exchange : server.exchanges()) {
        EXPECT_EQ(exchange.header("user-agent"), QByteArray("VimoCorvisio/0.12.0 rcheevos/12.5.0"));
        if (exchange.method == "POST") {
            EXPECT_EQ(exchange.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        } else {
            EXPECT_EQ(exchange.method, QByteArray("GET"));
            EXPECT_TRUE(exchange.header("content-type").isEmpty());
        }
    }
}

TEST_F(NetworkTest, ReplyLimitAndInFlightLimit)
{
    const QByteArray whole(AchievementNetwork::kReplyLimit, 'x');
    LocalHttpServer server([&whole](const HttpExchange& exchange) {
        if (exchange.path == "/whole")
            return HttpAnswer::reply(200, whole);
        if (exchange.path == "/over")
            return HttpAnswer::reply(200, whole + 'y');
        return HttpAnswer::stalled();
    });
    AchievementNetwork network(loopbackServer(server.port()), nullptr);
    attach(network);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    network.performRequest(request(1, base + QStringLiteral("/whole")));
    network.performRequest(request(2, base + QStringLiteral("/over")));
    ASSERT_TRUE(waitFor(2, 30000));
    std::sort(answers.begin(), answers.end(), [](const Answer& a, const Answer& b) { return a.id < b.id; });
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].body.size(), AchievementNetwork::kReplyLimit);
    EXPECT_EQ(answers[1].status, 0);
    EXPECT_TRUE(answers[1].body.isEmpty());

    answers.clear();
    for (quint64 id = 1; id <= 8; ++id)
        network.performRequest(request(id, base + QStringLiteral("/stall")));
    network.performRequest(request(9, base + QStringLiteral("/stall")));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].id, 9u);
    EXPECT_EQ(answers[0].status, 0);
    EXPECT_EQ(network.requestsInFlight(), 8);
}

// A server that never answers ends in status 0 after the transfer time-out.
TEST_F(NetworkTest, StallEndsWithStatusZero)
{
    LocalHttpServer server([](const HttpExchange&) { return HttpAnswer::stalled(); });
    AchievementNetwork network(loopbackServer(server.port()), nullptr);
    attach(network);
    network.performRequest(request(1, QStringLiteral("http://127.0.0.1:%1/dorequest.php").arg(server.port())));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(waitFor(1, 30000));
    EXPECT_EQ(answers[0].status, 0);
    EXPECT_GE(timer.elapsed(), 14000);
    EXPECT_EQ(network.requestsInFlight(), 0);
}

TEST_F(NetworkTest, UntrustedCertificateFails)
{
    QTemporaryDir directory;
    const QString keyPath = directory.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = directory.filePath(QStringLiteral("cert.pem"));
    const int made = QProcess::execute(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath,
         QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    ASSERT_EQ(made, 0);
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Rsa);
    const QSslCertificate certificate(&certificateFile);
    LocalHttpServer server([](const HttpExchange&) { return HttpAnswer::reply(200, "{}"); }, key, certificate);
    AchievementNetwork network(loopbackServer(server.port(), "https"), nullptr);
    attach(network);
    network.performRequest(request(1, QStringLiteral("https://127.0.0.1:%1/dorequest.php").arg(server.port())));
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(answers[0].status, 0);
    EXPECT_TRUE(server.exchanges().isEmpty()) << "no request went over the untrusted connection";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
