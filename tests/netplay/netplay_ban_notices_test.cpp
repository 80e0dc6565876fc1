// What the ban file's load finds when hosting starts, as the user sees it.
#include "tests/net/foreign_owned_file.h"
#include "tests/netplay/netplay_controller_fixture.h"

#include "support/file_bytes.h"

#include <QFile>

#include <ostream>

namespace {

using nettest::ForeignOwnedFile;
using nettest::waitFor;

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kShared = kOwnerOnly | QFile::ReadGroup | QFile::WriteGroup;

QByteArray oneBan()
{
    return QStringLiteral("{\"%1\":\"Old\"}").arg(QString(64, QLatin1Char('a'))).toUtf8();
}

struct BanFileCase {
    const char* name;
    QByteArray text;
    QFile::Permissions mode;
    bool foreign; // owned by another user, so that it cannot be tightened
    const char* report;
    qsizetype bans;
};

// Test names show a case by its name, not its bytes.
void PrintTo(const BanFileCase& item, std::ostream* out)
{
    *out << item.name;
}

const BanFileCase kBanFileCases[] = {
    {"OpenToOthers", oneBan(), kShared, false, "Ban file was open to other users: it is now owner-only", 1},
    {"NotJson", "{", kOwnerOnly, false, "Ban file is invalid", 0},
    {"OpenAndNotToBeTightened", oneBan(), kShared, true,
     "Ban file is open to other users and cannot be made owner-only: its bans hold for this session", 1},
};

class BanFileReport : public ControllerFixture, public ::testing::WithParamInterface<BanFileCase> {};

// The report reaches the lobby's status, a notice and stderr once the session
// is active; a file that cannot be made owner-only keeps its bans all the same.
TEST_P(BanFileReport, HostingReportsWhatTheBanFileLoadFound)
{
    const BanFileCase& item = GetParam();
    if (item.foreign && !ForeignOwnedFile::available())
        GTEST_SKIP() << "needs root to give the file to another user";
    const QString path = dataDir.filePath(QStringLiteral("netplay-bans.json"));
    const QString report = QString::fromUtf8(item.report);
    ASSERT_TRUE(writeBytes(path, item.text));
    ASSERT_TRUE(QFile::setPermissions(path, item.mode));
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
    EXPECT_EQ(notices, QStringList {report});
    EXPECT_EQ(lobbyState().value(QStringLiteral("status")).toString(), report);
    EXPECT_NE(stderrText.find(report.toStdString()), std::string::npos) << stderrText;
    EXPECT_EQ(controller->banList().size(), item.bans);
    controller->leaveSession();
}

INSTANTIATE_TEST_SUITE_P(BanFiles, BanFileReport, ::testing::ValuesIn(kBanFileCases),
                         [](const ::testing::TestParamInfo<BanFileCase>& info) { return info.param.name; });

} // namespace
