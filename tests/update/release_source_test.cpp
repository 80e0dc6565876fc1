// Where releases come from: the setting "updates/server" and the key.
#include "update/release_descriptor.h"
#include "update/release_signature.h"
#include "update/update_release_source.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ReleaseSiteRoot, HttpsOrLoopbackHttpOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://releases.example.org", "https://releases.example.org/"},
        {"https://releases.example.org/mirror/", "https://releases.example.org/mirror/"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"http://localhost/", "http://localhost/"},
        {"http://[::1]:9/", "http://[::1]:9/"},
        {"http://releases.example.org/", ""},
        {"ftp://127.0.0.1/", ""},
        {"https://user:secret@releases.example.org/", ""},
        {"https://releases.example.org/?q=1", ""},
        {"https://releases.example.org/#x", ""},
        {"releases.example.org", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(releaseSiteRootFromText(QString::fromLatin1(text)), QString::fromLatin1(expected)) << text;
}

TEST(ReleaseSource, SettingsReplaceTheBuildDefaultsOrWarn)
{
    QTemporaryDir directory;
    QSettings settings(directory.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString key = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
    settings.setValue(QStringLiteral("updates/server"), QStringLiteral("http://127.0.0.1:1234"));
    settings.setValue(QStringLiteral("updates/publicKey"), key);
    QStringList warnings;
    UpdateReleaseSource source = readUpdateReleaseSource(settings, &warnings);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(source.root, QStringLiteral("http://127.0.0.1:1234/"));
    EXPECT_EQ(source.publicKey, QByteArray::fromHex(key.toLatin1()));
    EXPECT_TRUE(source.releasesBase().startsWith(QStringLiteral("http://127.0.0.1:1234/")));
    EXPECT_TRUE(source.releasesBase().endsWith(QStringLiteral("/releases/")));

    settings.setValue(QStringLiteral("updates/server"), QStringLiteral("http://user:pw@example.org/"));
    settings.setValue(QStringLiteral("updates/publicKey"), key.left(63));
    source = readUpdateReleaseSource(settings, &warnings);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_FALSE(warnings.first().contains(QStringLiteral("pw"))) << "no password in the warning";
    EXPECT_TRUE(source.root.isEmpty()) << "the build names no server";
    EXPECT_TRUE(source.publicKey.isEmpty()) << "the build names no key";
}

TEST(ReleaseSignature, KeyTextAndSizes)
{
    EXPECT_EQ(releasePublicKeyFromHex(QString(64, QLatin1Char('a'))).size(), 32);
    EXPECT_TRUE(releasePublicKeyFromHex(QString(63, QLatin1Char('a'))).isEmpty());
    EXPECT_TRUE(releasePublicKeyFromHex(QString(64, QLatin1Char('g'))).isEmpty());
    EXPECT_TRUE(releasePublicKeyFromHex(QStringLiteral(" ") + QString(64, QLatin1Char('a'))).isEmpty());
    EXPECT_TRUE(releasePublicKeyFromHex(QString(64, QLatin1Char('a')) + QLatin1Char('\n')).isEmpty());
    // A small-order key admits forged signatures: all zeros verifies "x" in OpenSSL.
    for (const char* message : {"x", "y", "update.json"}) {
        QByteArray identity(32, '\0');
        identity[0] = 1;
        for (const QByteArray& key : {QByteArray(32, '\0'), identity})
            EXPECT_FALSE(verifyReleaseSignature(message, QByteArray(64, '\0'), key)) << message;
    }
    EXPECT_FALSE(verifyReleaseSignature("x", QByteArray(64, '\0'), QByteArray()));
}

TEST(ReleaseTag, WholeTextOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"v1.10.0", "1.10.0"}, {"v12345678.0.1", "12345678.0.1"}, {"v123456789.0.1", ""}, {"v1.2", ""},
        {"v1.2.3-beta", ""},   {"1.2.3", ""},                      {"v1.0.0\n", ""},      {"\nv1.0.0", ""},
    };
    for (const auto& [tag, version] : cases)
        EXPECT_EQ(releaseVersionFromTag(QString::fromLatin1(tag)), QString::fromLatin1(version)) << tag;
    EXPECT_TRUE(isNewerVersion(QStringLiteral("1.10.0"), QStringLiteral("1.9.9")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.9.9"), QStringLiteral("1.9.9")));
}

} // namespace
