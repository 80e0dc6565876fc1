// What the ban file's load finds when hosting starts, as the user sees it.
#include "tests/net/foreign_owned_file.h"
#include "tests/netplay/netplay_controller_fixture.h"

#include "support/file_bytes.h"

#include <QFile>

#include <cstdio>

namespace {

using nettest::ForeignOwnedFile;
using nettest::waitFor;

// The report reaches the lobby's status, a notice and stderr once the session
// is active; a file that cannot be made owner-only keeps its bans all the same.
TEST_F(ControllerFixture, HostingReportsWhatTheBanFileLoadFound)
{
    const QString path = dataDir.filePath(QStringLiteral("netplay-bans.json"));
    const QByteArray oneBan = QStringLiteral("{\"%1\":\"Old\"}").arg(QString(64, QLatin1Char('a'))).toUtf8();
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions shared = ownerOnly | QFile::ReadGroup | QFile::WriteGroup;
    const struct {
        const char* name;
        QByteArray text;
        QFile::Permissions mode;
        bool foreign;
        QString report;
        qsizetype bans;
    } cases[] = {
        {"open to others", oneBan, shared, false, QStringLiteral("Ban file was open to other users: it is now owner-only"), 1},
        {"not JSON", "{", ownerOnly, false, QStringLiteral("Ban file is invalid"), 0},
        {"open and not to be tightened", oneBan, shared, true,
         QStringLiteral("Ban file is open to other users and cannot be made owner-only: its bans hold for this session"), 1},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        if (item.foreign && !ForeignOwnedFile::available()) {
            std::printf("%s: needs root to give the file to another user\n", item.name);
            continue;
        }
        ASSERT_TRUE(writeBytes(path, item.text));
        ASSERT_TRUE(QFile::setPermissions(path, item.mode));
        notices.clear();
        testing::internal::CaptureStderr();
        if (item.foreign) {
            const ForeignOwnedFile foreign(path);
            ASSERT_TRUE(foreign.holds());
            host();
        } else {
            host();
        }
        const bool reported = waitFor([&] { return !notices.isEmpty(); }, 5000);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(reported);
        EXPECT_EQ(notices, QStringList {item.report});
        EXPECT_EQ(lobbyState().value(QStringLiteral("status")).toString(), item.report);
        EXPECT_NE(stderrText.find(item.report.toStdString()), std::string::npos) << stderrText;
        EXPECT_EQ(controller->banList().size(), item.bans);
        controller->leaveSession();
    }
}

} // namespace
