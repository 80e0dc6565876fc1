// Invitation links, base64url and the host key binding's key derivation.
#include "net/host_key_binding.h"
#include "net/invitation_link.h"
#include "net/session_secret.h"

#include <gtest/gtest.h>

namespace {

using namespace vimo::net;

// Pins the text form of invitation links and the key agreement that starts from them. Fixed byte
// patterns stand in for secrets and public keys; they go through makeInvitationLink and back
// through parseInvitationLink, while the refusals are checked on both sides. The binding test uses
// real X25519 pairs and lets client and host derive their key separately from the link's secret.
// The last test covers who owns the bytes of a SecretBytes after a copy, a move or a take.
SecretBytes pattern(int seed)
{
    SecretBytes bytes(32);
    for (int k = 0; k < 32; ++k)
        bytes.data()[k] = static_cast<unsigned char>(k * 7 + seed);
    return bytes;
}

// Plain bytes and not a point derived from a private key, which is enough where a link merely
// carries them. With seed 3 the values pass 127 from k = 25 on (25 * 5 + 3 = 128), so high bytes
// are covered too.
QByteArray publicKey(int seed)
{
    QByteArray bytes(32, '\0');
    for (int k = 0; k < 32; ++k)
        bytes[k] = char(k * 5 + seed);
    return bytes;
}

TEST(InvitationLink, RoundTripsNormalisedHostsPortsSecretsAndHostKeys)
{
    // Pairs of the host as given and as it must be read back. The last one is full of characters
    // that mean something in a URL: they must be escaped, and its %20 must come back as three
    // characters, not as a space.
    const std::pair<QString, QString> hosts[] = {{QStringLiteral("203.0.113.7"), QStringLiteral("203.0.113.7")},
                                                 {QStringLiteral(" [2001:db8::1] "), QStringLiteral("2001:db8::1")},
                                                 {QStringLiteral("example.org"), QStringLiteral("example.org")},
                                                 {QStringLiteral("a&b=c%20d+e#f"), QStringLiteral("a&b=c%20d+e#f")}};
    for (const auto& [host, normalized] : hosts) {
        for (const quint16 port : {quint16(1), quint16(33445), quint16(65535)}) {
            for (const QByteArray& hostKey : {QByteArray(), publicKey(3)}) {
                // The port doubles as the seed, so the secrets differ: modulo 256 the first byte
                // is 1, 165 or 255.
                const SecretBytes secret = pattern(port);
                const QString link = makeInvitationLink(host, port, secret, hostKey);
                QString readHost;
                quint16 readPort = 0;
                SecretBytes readSecret;
                // Filled beforehand, so a link without a host key has to be seen emptying it.
                QByteArray readHostKey = "untouched";
                QString error;
                ASSERT_TRUE(parseInvitationLink(link, &readHost, &readPort, &readSecret, &readHostKey, &error))
                    << link.toStdString() << error.toStdString();
                EXPECT_EQ(readHost, normalized);
                EXPECT_EQ(readPort, port);
                EXPECT_TRUE(readSecret.equals(secret));
                EXPECT_EQ(readHostKey, hostKey);
            }
        }
    }
}

TEST(InvitationLink, WritesTheDocumentedForm)
{
    const SecretBytes secret = pattern(1);
    const QString key = toBase64Url(secret.view());
    // 32 bytes are 256 bits, which take 43 characters of six bits when no padding is written.
    ASSERT_EQ(key.size(), 43);
    // Without a host key the field is left out altogether; the reader refuses a hostKey field that
    // is empty.
    EXPECT_EQ(makeInvitationLink(QStringLiteral("203.0.113.7"), 33445, secret),
              QStringLiteral("vimocorvisio://join?host=203.0.113.7&port=33445&key=") + key);
    const QString hostKey = toBase64Url(publicKey(2));
    EXPECT_EQ(makeInvitationLink(QStringLiteral("203.0.113.7"), 33445, secret, publicKey(2)),
              QStringLiteral("vimocorvisio://join?host=203.0.113.7&port=33445&key=") + key + QStringLiteral("&hostKey=") + hostKey);
}

TEST(InvitationLink, RefusesUnusableInputToTheWriter)
{
    const SecretBytes secret = pattern(1);
    // The writer reports a refusal by an empty string. Port 0, a blank host, a secret of 31 or 33
    // bytes and a host key of 31 bytes are all refused.
    EXPECT_TRUE(makeInvitationLink(QStringLiteral("h"), 0, secret).isEmpty());
    EXPECT_TRUE(makeInvitationLink(QStringLiteral("  "), 1, secret).isEmpty());
    EXPECT_TRUE(makeInvitationLink(QStringLiteral("h"), 1, SecretBytes(31)).isEmpty());
    EXPECT_TRUE(makeInvitationLink(QStringLiteral("h"), 1, SecretBytes(33)).isEmpty());
    EXPECT_TRUE(makeInvitationLink(QStringLiteral("h"), 1, secret, QByteArray(31, 'k')).isEmpty());
}

TEST(InvitationLink, RefusesEveryDefect)
{
    const QString key = toBase64Url(pattern(1).view());
    const QString hostKey = toBase64Url(publicKey(2));
    const QString good = QStringLiteral("vimocorvisio://join?host=203.0.113.7&port=33445&key=") + key;
    // The key must be 43 characters of the URL alphabet: 31 bytes encode to 42 and 33 bytes to 44.
    // The port must not wrap round: 4294967297 is 2^32 + 1 and would read as 1 in 32 bits. A host
    // key cut to 40 characters holds just 30 bytes.
    const QString bad[] = {
        QStringLiteral("vimocorvisio://join?host=h&port=1&key=") + key + QStringLiteral("="),
        QStringLiteral("vimocorvisio://join?host=h&port=1&key=") + key.left(42) + QStringLiteral("+"),
        QStringLiteral("vimocorvisio://join?host=h&port=1&key=") + key.left(42) + QStringLiteral("/"),
        QStringLiteral("vimocorvisio://join?host=h&port=1&key=") + key + QStringLiteral("%20"),
        QStringLiteral("vimocorvisio://join?host=h&port=1&key=") + toBase64Url(QByteArray(31, 'a')),
        QStringLiteral("vimocorvisio://join?host=h&port=1&key=") + toBase64Url(QByteArray(33, 'a')),
        QStringLiteral("vimocorvisio://join?host=h&port=0&key=") + key,
        QStringLiteral("vimocorvisio://join?host=h&port=65536&key=") + key,
        QStringLiteral("vimocorvisio://join?host=h&port=-1&key=") + key,
        QStringLiteral("vimocorvisio://join?host=h&port=&key=") + key,
        QStringLiteral("vimocorvisio://join?host=h&port=4294967297&key=") + key,
        QStringLiteral("vimocorvisio://join?host=h&key=") + key,
        QStringLiteral("vimocorvisio://join?host=%20%20&port=1&key=") + key,
        QStringLiteral("vimocorvisio://join?port=1&key=") + key,
        QStringLiteral("vimo://join?host=h&port=1&key=") + key,
        QStringLiteral("vimocorvisio://joinx?host=h&port=1&key=") + key,
        good + QStringLiteral("&hostKey=") + hostKey + QStringLiteral("="),
        good + QStringLiteral("&hostKey=") + hostKey.left(40),
        good + QStringLiteral("&hostKey="),
        QString(),
    };
    for (const QString& link : bad) {
        QString host = QStringLiteral("kept");
        QString error;
        // Outputs may be null, and those given are written on success alone: host keeps its old
        // text after a refusal.
        EXPECT_FALSE(parseInvitationLink(link, &host, nullptr, nullptr, nullptr, &error)) << link.toStdString();
        EXPECT_EQ(error, QStringLiteral("Invalid invitation link"));
        EXPECT_EQ(host, QStringLiteral("kept"));
    }
    // Unknown fields do not spoil a link, and all output pointers, error included, may be null.
    EXPECT_TRUE(parseInvitationLink(good + QStringLiteral("&password=secret%20word&extra=1"), nullptr, nullptr, nullptr,
                                    nullptr, nullptr));
}

TEST(NormalizeHost, TrimsAndUnbracketsOnlyWholeLiterals)
{
    EXPECT_EQ(normalizeHost(QStringLiteral(" [::1] ")), QStringLiteral("::1"));
    // Brackets with nothing between them are kept, whereas brackets around mere whitespace give an
    // empty host below.
    EXPECT_EQ(normalizeHost(QStringLiteral(" [] ")), QStringLiteral("[]"));
    EXPECT_EQ(normalizeHost(QStringLiteral("[::1")), QStringLiteral("[::1"));
    EXPECT_EQ(normalizeHost(QStringLiteral("   ")), QString());
    // What lies inside the brackets is trimmed too, so a second pass changes nothing.
    EXPECT_EQ(normalizeHost(QStringLiteral("[ ::1\t]")), QStringLiteral("::1"));
    EXPECT_EQ(normalizeHost(QStringLiteral("[\v]")), QString());
    // Taking off one pair would leave [::1], which a second pass would change again, so doubled
    // brackets stay.
    EXPECT_EQ(normalizeHost(QStringLiteral("[[::1]]")), QStringLiteral("[[::1]]"));
}

TEST(Base64Url, WritesUnpaddedAndReadsLeniently)
{
    // The bits of fb ff split into 62, 63 and 60, written as -, _ and 8; ordinary base64 would
    // have + and / for the first two.
    EXPECT_EQ(toBase64Url(QByteArray("\xfb\xff", 2)), QStringLiteral("-_8"));
    // This reader accepts padding, while parseInvitationLink refuses a key that carries it.
    EXPECT_EQ(fromBase64Url(QStringLiteral("-_8=")), QByteArray("\xfb\xff", 2));
    EXPECT_EQ(toBase64Url(QByteArray(64, 'a')).size(), 86);
    EXPECT_EQ(generateSessionSecret().size(), 32);
}

TEST(HostKeyBinding, BothSidesDeriveOneKeyOnlyWithTheHostsPrivateKey)
{
    X25519Pair host;
    X25519Pair client;
    X25519Pair impostor;
    ASSERT_TRUE(makeX25519Pair(host) && makeX25519Pair(client) && makeX25519Pair(impostor));
    const SecretBytes secret = pattern(9);
    // The client combines its own private key with the host's public key, and the host does the
    // reverse, so both reach the same X25519 secret. The two public keys at the end come client
    // first, then host.
    const SecretBytes clientKey = deriveBoundPsk(secret, client.privateKey, host.publicKey, client.publicKey, host.publicKey);
    ASSERT_EQ(clientKey.size(), 32);

    QByteArray offered;
    const SecretBytes hostKey = hostPskForIdentity(boundPskIdentity(client.publicKey), secret, host, offered);
    EXPECT_TRUE(hostKey.equals(clientKey));
    // The identity carries the client's public key, which the host hands back through offered.
    EXPECT_EQ(offered, client.publicKey);
    EXPECT_FALSE(clientKey.equals(secret));

    // A host holding the link but not the run's private key answers another key.
    const SecretBytes fake = hostPskForIdentity(boundPskIdentity(client.publicKey), secret, impostor, offered);
    EXPECT_FALSE(fake.equals(clientKey));

    // The plain identity gets the secret itself; anything else gets nothing.
    EXPECT_TRUE(hostPskForIdentity(plainPskIdentity(), secret, host, offered).equals(secret));
    // offered still held the client's key from the calls before, so this shows that a plain
    // identity clears it.
    EXPECT_TRUE(offered.isEmpty());
    // The identity has to match exactly: another name, a key of 31 bytes, one character too many
    // and an empty identity give no key.
    const QByteArray foreign[] = {QByteArray("VimoCorvisio-v2"), boundPskIdentity(QByteArray(31, 'c')),
                                  boundPskIdentity(client.publicKey) + "=", QByteArray()};
    for (const QByteArray& identity : foreign)
        EXPECT_TRUE(hostPskForIdentity(identity, secret, host, offered).isEmpty()) << identity.constData();
    // A low-order point gives no shared secret and so no key.
    EXPECT_TRUE(hostPskForIdentity(boundPskIdentity(QByteArray(32, '\0')), secret, host, offered).isEmpty());
}

TEST(SecretBytes, MovesAndComparesWithoutSharing)
{
    SecretBytes one = pattern(1);
    SecretBytes copy = one.copy();
    // The copy has a buffer of its own, so the two can be changed or released separately.
    EXPECT_NE(copy.data(), one.data());
    EXPECT_TRUE(copy.equals(one));
    SecretBytes moved = std::move(one);
    // The tests rely on a moved-from object being empty, not merely in some valid state.
    EXPECT_TRUE(one.isEmpty());
    EXPECT_TRUE(moved.equals(copy));
    EXPECT_FALSE(moved.equals(pattern(2)));
    // A difference in length counts as unequal, not as an error.
    EXPECT_FALSE(moved.equals(SecretBytes(31)));
    QByteArray decoded("secret");
    const SecretBytes taken = SecretBytes::takeFrom(decoded);
    EXPECT_TRUE(decoded.isEmpty());
    EXPECT_EQ(taken.view(), QByteArrayView("secret"));
}

} // namespace
