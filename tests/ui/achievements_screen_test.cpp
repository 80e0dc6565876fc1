// Achievements through the whole program on an X server: the main window on
// a real session with the stand-in core, the service a local HTTP server
// named by the setting "achievements/server".
#include "achievements/local_http_server.h"
#include "achievements/service_answers.h"
#include "session/emulation_session.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/stderr_capture.h"
#include "testcore/fixture/rom_writer.h"
#include "ui/main_window.h"
#include "video/game_view.h"

#include "achievements/achievements_types.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString standInCore()
{
    return QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so");
}

QList<QByteArray> requestKinds(const LocalHttpServer& server)
{
    QList<QByteArray> kinds;
    for (const HttpExchange& exchange : server.exchanges())
        kinds.append(formField(exchange.body, "r"));
    return kinds;
}

bool anyFileHolds(const QString& folder, const QByteArray& secret)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            return true;
    }
    return false;
}

TEST(AchievementsScreen, ToyGameIsIdentifiedAndItsFrameCounterAchievementAwarded)
{
    QTemporaryDir data;
    const QString game = data.filePath(QStringLiteral("toy.md"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(game).toStdString(), vcstandin::RomRecipe()));
    QFile gameFile(game);
    ASSERT_TRUE(gameFile.open(QIODevice::ReadOnly));
    ServiceGame service;
    service.hash = QString::fromLatin1(QCryptographicHash::hash(gameFile.readAll(), QCryptographicHash::Md5).toHex());

    LocalHttpServer server([&service](const HttpExchange& exchange) {
        return HttpAnswer::reply(200, serviceAnswer(exchange.body, service));
    });
    {
        QSettings settings(QDir(data.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("achievements/server"),
                          QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    }

    QByteArray errors = stderrOf([&] {
        EmulationSession session(standInCore(), data.path());
        QSignalSpy notices(&session, &EmulationSession::achievementNotice);
        MainWindow window(&session, data.path(), true);
        // Frames must run whether or not the window keeps the focus.
        window.setFocusPauseAllowed(false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();

        session.loginAchievements(QStringLiteral("u"), QStringLiteral("p"));
        ASSERT_TRUE(waitFor([&] { return window.achievementsState().loggedIn; }))
            << window.achievementsState().statusMessage.toStdString();
        window.openGame(game, true);
        ASSERT_TRUE(waitFor([&] { return window.achievementsState().gameId == service.id; }))
            << window.achievementsState().statusMessage.toStdString();
        EXPECT_EQ(window.achievementsState().achievements.size(), 3);

        const QList<QByteArray> kinds = requestKinds(server);
        ASSERT_GE(kinds.size(), 4);
        EXPECT_EQ(kinds.mid(0, 4), (QList<QByteArray> {"login2", "gameid", "patch", "startsession"}));
        const HttpExchange& login = server.exchanges().first();
        EXPECT_EQ(formField(login.body, "p"), QByteArray("p"));
        EXPECT_FALSE(login.path.contains("p=")) << "the password travels in the body only";
        EXPECT_EQ(formField(server.exchanges().at(1).body, "m"), service.hash.toLatin1());

        ASSERT_TRUE(waitFor([&] { return requestKinds(server).contains("awardachievement"); }));
        for (const HttpExchange& exchange : server.exchanges()) {
            if (formField(exchange.body, "r") == "awardachievement") {
                EXPECT_EQ(formField(exchange.body, "a"), QByteArray("101"));
            }
        }
        const GameView* view = qobject_cast<const GameView*>(window.centralWidget());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitFor([&] { return view->lastAchievementNotice().line.startsWith(QStringLiteral("Five")); }));
        EXPECT_TRUE(view->lastAchievementNotice().line.contains(QStringLiteral("5 очк.")));
        EXPECT_TRUE(view->lastAchievementNotice().header.contains(QStringLiteral("40.50%")));
        bool unlockNotice = false;
        for (const QList<QVariant>& arguments : notices) {
            const auto notice = arguments.first().value<AchievementNotice>();
            if (notice.kind == AchievementNotice::AchievementUnlocked && notice.title == QStringLiteral("Five")) {
                unlockNotice = true;
                EXPECT_EQ(notice.points, 5u);
                EXPECT_DOUBLE_EQ(notice.rarity, 40.5);
            }
        }
        EXPECT_TRUE(unlockNotice);
        window.close();
    });
    EXPECT_FALSE(errors.contains("tok123")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("p=p")) << errors.toStdString();
    EXPECT_FALSE(anyFileHolds(data.path(), "tok123"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
