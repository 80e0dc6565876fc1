// A host and a client in processes of their own, with the program's TLS
// back-end selection: the client joins by the host's invitation, messages
// arrive byte-equal, a role change and a kick reach it, and neither process
// writes a secret to stderr.
#include "net/session_secret.h"

#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cstdio>

namespace {

QString peerProgram()
{
    return QStringLiteral(VC_BIN_DIR "/net_peer");
}

// Every form in which bytes could show up in a text.
QStringList forms(const QByteArray& bytes)
{
    return {QString::fromLatin1(bytes.toHex()), QString::fromLatin1(bytes.toHex()).toUpper(), vimo::net::toBase64Url(bytes),
            QString::fromLatin1(bytes.toBase64())};
}

TEST(TwoProcesses, JoinExchangeRoleAndKick)
{
    QTemporaryDir data;
    const QString password = QStringLiteral("pw-Zq81xK");
    QProcess host;
    host.start(peerProgram(), {QStringLiteral("host"), password});
    ASSERT_TRUE(host.waitForStarted());
    ASSERT_TRUE(host.waitForReadyRead(30000)) << host.readAllStandardError().toStdString();
    const QString line = QString::fromUtf8(host.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith(QStringLiteral("LINK "))) << line.toStdString();
    const QString link = line.mid(5);

    QProcess client;
    client.start(peerProgram(), {QStringLiteral("join"), data.path(), password});
    ASSERT_TRUE(client.waitForStarted());
    client.write(link.toUtf8() + '\n');
    ASSERT_TRUE(client.waitForFinished(150000));
    ASSERT_TRUE(host.waitForFinished(30000));
    const QString hostErrors = QString::fromUtf8(host.readAllStandardError());
    const QString clientErrors = QString::fromUtf8(client.readAllStandardError());
    EXPECT_EQ(client.exitCode(), 0) << clientErrors.toStdString();
    EXPECT_EQ(host.exitCode(), 0) << hostErrors.toStdString();
    EXPECT_TRUE(clientErrors.contains(QStringLiteral("peerRoleChanged"))) << clientErrors.toStdString();
    EXPECT_TRUE(clientErrors.contains(QStringLiteral("sessionEnded kicked Kicked by host")));
    EXPECT_TRUE(hostErrors.contains(QStringLiteral("received all")));

    const QUrlQuery query(QUrl(link).query());
    const QByteArray secret = vimo::net::fromBase64Url(query.queryItemValue(QStringLiteral("key")));
    const QByteArray hostKey = vimo::net::fromBase64Url(query.queryItemValue(QStringLiteral("hostKey")));
    ASSERT_EQ(secret.size(), 32);
    ASSERT_EQ(hostKey.size(), 32);
    const QByteArray seed = fileBytes(data.filePath(QStringLiteral("netplay-identity.key")));
    ASSERT_EQ(seed.size(), 32);
    QStringList secrets = forms(secret) + forms(seed);
    secrets << password;
    for (const QString& errors : {hostErrors, clientErrors}) {
        for (const QString& text : secrets)
            EXPECT_FALSE(errors.contains(text)) << text.toStdString();
        // No other key-sized token either (the host's private key among
        // them): only fingerprints, which are public, are 64 hex digits.
        const QRegularExpression token(QStringLiteral("[A-Za-z0-9_+/=-]{43,}"));
        for (auto match = token.globalMatch(errors); match.hasNext();) {
            const QString found = match.next().captured();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(found).hasMatch()) << found.toStdString();
        }
    }
}

// The datagram channel beside the TCP link: keys and port come over TCP, the
// clients start toward the host's TCP peer address, and every datagram
// arrives once, directly and relayed between the two clients.
TEST(TwoProcesses, DatagramsDirectAndRelayedArriveOnceEach)
{
    const QString program = QStringLiteral(VC_BIN_DIR "/net_datagram_peer");
    const QString password = QStringLiteral("pw-Dg42");
    QProcess host;
    host.start(program, {QStringLiteral("host"), password});
    ASSERT_TRUE(host.waitForStarted());
    ASSERT_TRUE(host.waitForReadyRead(30000)) << host.readAllStandardError().toStdString();
    const QByteArray link = host.readLine().trimmed();
    ASSERT_TRUE(link.startsWith("LINK ")) << link.toStdString();
    QTemporaryDir one, two;
    QProcess clients[2];
    for (int k = 0; k < 2; ++k) {
        clients[k].start(program, {QStringLiteral("join"), (k == 0 ? one : two).path(), password});
        ASSERT_TRUE(clients[k].waitForStarted());
        // Written now: the waits below serve only their own process's pipes.
        clients[k].write(link.mid(5) + '\n');
        ASSERT_TRUE(clients[k].waitForBytesWritten(5000));
        clients[k].closeWriteChannel();
    }
    const bool hostFinished = host.waitForFinished(150000);
    const QString hostErrors = QString::fromUtf8(host.readAllStandardError());
    ASSERT_TRUE(hostFinished) << hostErrors.toStdString();
    EXPECT_EQ(host.exitCode(), 0) << hostErrors.toStdString();
    for (QProcess& client : clients) {
        const bool finished = client.waitForFinished(30000);
        const QString errors = QString::fromUtf8(client.readAllStandardError());
        ASSERT_TRUE(finished) << errors.toStdString();
        EXPECT_EQ(client.exitCode(), 0) << errors.toStdString();
        // Loopback may drop some of a starved receiver's datagrams; none repeat.
        static const QRegularExpression counts(QStringLiteral("from host (\\d+), from peer (\\d+)"));
        const QRegularExpressionMatch match = counts.match(errors);
        ASSERT_TRUE(match.hasMatch()) << errors.toStdString();
        EXPECT_GE(match.captured(1).toInt(), 5000) << errors.toStdString();
        EXPECT_GE(match.captured(2).toInt(), 500) << errors.toStdString();
        std::printf("%s\n", qPrintable(match.captured(0)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
