// The ban file's reader and writer.
#include "net/ban_file.h"

#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using namespace vimo::net;

// Puts ban files on disk in a temporary folder, runs the reader or writer on them and compares the
// resulting table, message and permission bits. Reader tests store raw text with writeBytes, so
// they can hold forms the writer would not produce. Writer tests store a table with writeBanFile
// and read it back with readBanFile. Each test has its own folder, which is removed with it, so no
// file passes from one test to the next.
QString fingerprint(char digit)
{
    // A key has 64 characters. 'a' therefore gives a usable key, while 'A' and 'g' give keys of
    // the right length that fail on their alphabet alone.
    return QString(64, QLatin1Char(digit));
}

TEST(BanFile, ReadsEveryFormAndKeepsOnlyLowerCaseHexKeys)
{
    const QString a = fingerprint('a');
    const QString b = fingerprint('b');
    struct Case {
        const char* name;
        QByteArray text;
        BanTable expected;
    };
    // In the object form two of six entries survive: the others have an upper case key, a non-hex
    // key, a key of 65 characters and a number as nickname. In the array form a bare string is a
    // key without nickname. The 63-character key, the number, the null and the nested array are
    // skipped without failing the read.
    const Case cases[] = {
        {"object", QStringLiteral("{\"%1\":\"Ann\",\"%2\":\"\",\"%3\":\"upper\",\"%4\":\"not hex\",\"%5\":\"long\",\"%6\":5}")
                       .arg(a, b, fingerprint('A'), fingerprint('g'), a + QLatin1Char('a'), fingerprint('c'))
                       .toUtf8(),
         {{a, QStringLiteral("Ann")}, {b, QString()}}},
        {"array", QStringLiteral("[\"%1\",{\"fingerprint\":\"%2\",\"nickname\":\"Bo\"},{\"fingerprint\":\"%3\"},7,null,[\"%4\"]]")
                      .arg(a, b, a.left(63), fingerprint('d'))
                      .toUtf8(),
         {{a, QString()}, {b, QStringLiteral("Bo")}}},
        {"later element wins", QStringLiteral("[{\"fingerprint\":\"%1\",\"nickname\":\"one\"},{\"fingerprint\":\"%1\",\"nickname\":\"two\"}]")
                                   .arg(a)
                                   .toUtf8(),
         {{a, QStringLiteral("two")}}},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("netplay-bans.json"));
    for (const Case& item : cases) {
        ASSERT_TRUE(writeBytes(path, item.text));
        // The table starts with an unrelated entry, so the comparison also shows that a read
        // replaces the table instead of merging into it.
        BanTable bans {{fingerprint('e'), QStringLiteral("stale")}};
        QString error;
        EXPECT_TRUE(readBanFile(path, bans, &error)) << item.name;
        EXPECT_EQ(bans, item.expected) << item.name;
    }
}

TEST(BanFile, ReportsFilesItCannotUse)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("netplay-bans.json"));
    // Spaces after the closing brace are legal JSON, so this text still parses as an empty object
    // at exactly kBanFileLimit bytes. One more space is then refused for its size alone.
    QByteArray exact = "{}";
    exact.append(QByteArray(kBanFileLimit - exact.size(), ' '));
    const std::pair<QByteArray, QString> cases[] = {
        {exact + ' ', QStringLiteral("Ban file is too large")},
        {QByteArray(), QStringLiteral("Ban file is invalid")},
        {"\"text\"", QStringLiteral("Ban file is invalid")},
        {"12", QStringLiteral("Ban file is invalid")},
        {"{\"broken", QStringLiteral("Ban file is invalid")},
    };
    for (const auto& [text, message] : cases) {
        ASSERT_TRUE(writeBytes(path, text));
        // A failed read must also empty the table, so bans from an earlier read do not stay in it.
        BanTable bans {{fingerprint('e'), QString()}};
        QString error;
        EXPECT_FALSE(readBanFile(path, bans, &error));
        EXPECT_EQ(error, message);
        EXPECT_TRUE(bans.isEmpty());
    }
    ASSERT_TRUE(writeBytes(path, exact));
    BanTable bans;
    QString error;
    EXPECT_TRUE(readBanFile(path, bans, &error)) << error.toStdString();
    // A missing file and an empty path both mean that there are no bans and count as success. A
    // path that exists but is a folder is an error.
    EXPECT_TRUE(readBanFile(folder.filePath(QStringLiteral("missing.json")), bans, &error));
    EXPECT_TRUE(readBanFile(QString(), bans, &error));
    EXPECT_FALSE(readBanFile(folder.path(), bans, &error));
}

// A ban file that others could read or change is made owner-only and read,
// with a notice; an owner-only one gives none.
TEST(BanFile, ReadsNicknamesCleanedOfFormatAndControlCharacters)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("netplay-bans.json"));
    const QString a = fingerprint('a');
    const QString b = fingerprint('b');
    // The doubled backslash leaves the escape for the JSON parser to decode. U+202E and U+2066 are
    // invisible direction controls and U+0007 is the bell. They are removed from inside the name,
    // and the outer spaces go as well, so the second name becomes Bob in both forms.
    const QByteArray forms[] = {
        QStringLiteral("{\"%1\":\"Ann\\u202egro\",\"%2\":\" \\u2066Bob\\u0007 \"}").arg(a, b).toUtf8(),
        QStringLiteral("[{\"fingerprint\":\"%1\",\"nickname\":\"Ann\\u202egro\"},"
                       "{\"fingerprint\":\"%2\",\"nickname\":\" \\u2066Bob\\u0007 \"}]").arg(a, b).toUtf8(),
    };
    for (const QByteArray& text : forms) {
        ASSERT_TRUE(writeBytes(path, text));
        // Fixes the mode whatever the umask gave the new file, so that this read concerns the
        // names alone.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        BanTable bans;
        QString error;
        ASSERT_TRUE(readBanFile(path, bans, &error)) << error.toStdString();
        EXPECT_EQ(bans, (BanTable {{a, QStringLiteral("Anngro")}, {b, QStringLiteral("Bob")}})) << text.toStdString();
    }
}

TEST(BanFile, MakesAFileOpenToOtherUsersOwnerOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("netplay-bans.json"));
    const BanTable saved {{fingerprint('a'), QStringLiteral("Ann")}};
    QString error;
    ASSERT_TRUE(writeBanFile(path, saved, &error)) << error.toStdString();
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // The first mode is the control that must give no notice. The last adds only the owner's
    // execute bit, yet it is treated like the others, because the mode has to match owner read and
    // write exactly.
    const QFile::Permissions modes[] = {ownerOnly, ownerOnly | QFile::ReadGroup | QFile::ReadOther,
                                        ownerOnly | QFile::WriteOther, ownerOnly | QFile::ExeOwner};
    for (const QFile::Permissions mode : modes) {
        // The read in the previous round has already tightened the file, so each round must set
        // its mode anew.
        ASSERT_TRUE(QFile::setPermissions(path, mode));
        BanTable bans;
        QString notice;
        EXPECT_TRUE(readBanFile(path, bans, &error, &notice)) << error.toStdString();
        EXPECT_EQ(bans, saved);
        EXPECT_EQ(notice, mode == ownerOnly ? QString() : QStringLiteral("Ban file was open to other users: it is now owner-only"))
            << int(mode);
        // Qt reports the current user's rights in a separate digit, 0x0700. The mask leaves that
        // digit out and keeps owner, group and other, so the expected value is 0x6000.
        EXPECT_EQ(QFile::permissions(path) & 0x7077, ownerOnly) << int(mode);
    }
}

TEST(BanFile, WritesTheObjectFormOwnerOnlyAndKeepsTheOldFileOnFailure)
{
    QTemporaryDir folder;
    // The folder "made" does not exist yet, so the writer has to create it.
    const QString path = folder.filePath(QStringLiteral("made/netplay-bans.json"));
    const BanTable bans {{fingerprint('a'), QStringLiteral("Ann")}, {fingerprint('b'), QString()}};
    QString error;
    ASSERT_TRUE(writeBanFile(path, bans, &error)) << error.toStdString();
    // This mask drops the owner digit and keeps user, group and other. Equality with user read and
    // write means that group and other have no rights.
    EXPECT_EQ(QFile::permissions(path) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    const QJsonObject written = QJsonDocument::fromJson(fileBytes(path)).object();
    EXPECT_EQ(written.value(fingerprint('a')).toString(), QStringLiteral("Ann"));
    // A line break shows the indented JSON layout, as the compact one has none.
    EXPECT_TRUE(fileBytes(path).contains('\n'));
    BanTable read;
    ASSERT_TRUE(readBanFile(path, read, &error));
    EXPECT_EQ(read, bans);

    // Too many bans for 65536 bytes: refused, the old file stays.
    BanTable many;
    // Decimal digits padded with zeros are distinct, valid hex keys. An entry takes at least 70
    // bytes, 66 for the quoted key and 4 for the colon and quoted nickname, so 1000 entries need
    // over 70000.
    for (int k = 0; k < 1000; ++k)
        many.insert(QString::number(k).rightJustified(64, QLatin1Char('0')), QStringLiteral("n"));
    const QByteArray before = fileBytes(path);
    EXPECT_FALSE(writeBanFile(path, many, &error));
    EXPECT_EQ(error, QStringLiteral("Ban file limit exceeded"));
    EXPECT_EQ(fileBytes(path), before);

    // A regular file stands where a folder is needed, so creating the folder fails whatever rights
    // the user running the test has.
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writeBytes(blocker, "file"));
    EXPECT_FALSE(writeBanFile(blocker + QStringLiteral("/netplay-bans.json"), bans, &error));
    EXPECT_EQ(error, QStringLiteral("Cannot create ban directory"));
}

} // namespace
