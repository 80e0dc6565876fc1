// Achievements through the whole program on an X server: the main window on
// a real session with the stand-in core, the service a local HTTP server
// named by the setting "achievements/server".
#include "achievements/achievement_position_picker.h"
#include "achievements/local_http_server.h"
#include "achievements/service_answers.h"
#include "session/emulation_session.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/stderr_capture.h"
#include "testcore/fixture/rom_writer.h"
#include "ui/main_window.h"
#include "video/game_view.h"

#include "achievements/achievements_types.h"
#include "support/gui_thread_spy.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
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

// Two tests drive an EmulationSession and a MainWindow against a LocalHttpServer whose replies are
// built from a ServiceGame. Each writes a ROM, puts its MD5 into that service record, stores the
// server address in settings.ini and only then creates the session, which logs in, opens the game
// and runs frames until an achievement is awarded. Results are read from three sides: the window's
// state and view, the server's log of exchanges, and the text captured from stderr. Helpers list
// the requests by kind and search the data folder for secrets. The scenarios run inside stderrOf,
// so the session and window are already destroyed when the captured text is searched.
QString standInCore()
{
    return QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so");
}

// Appends one entry per exchange in log order, even when a body has no "r" field, so an index into
// this list is also an index into server.exchanges(). The restart test relies on that.
QList<QByteArray> requestKinds(const LocalHttpServer& server)
{
    QList<QByteArray> kinds;
    for (const HttpExchange& exchange : server.exchanges())
        kinds.append(formField(exchange.body, "r"));
    return kinds;
}

// Compares raw bytes in every file below the folder, hidden ones included. A file that cannot be
// opened is passed over and counts as not holding the secret.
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
    // Declared outside the captured block, so the folder still exists when its files are searched
    // at the end; its destructor deletes it.
    QTemporaryDir data;
    const QString game = data.filePath(QStringLiteral("toy.md"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(game).toStdString(), vcstandin::RomRecipe()));
    QFile gameFile(game);
    ASSERT_TRUE(gameFile.open(QIODevice::ReadOnly));
    ServiceGame service;
    // Taken from the file just written, so the service knows exactly this ROM. The gameid request
    // must later carry the same lowercase hex text in its "m" field.
    service.hash = QString::fromLatin1(QCryptographicHash::hash(gameFile.readAll(), QCryptographicHash::Md5).toHex());

    // The handler keeps a reference to service, so service has to be declared before the server
    // and thus outlive it.
    LocalHttpServer server([&service](const HttpExchange& exchange) {
        return HttpAnswer::reply(200, serviceAnswer(exchange.body, service));
    });
    {
        // The inner scope matters: QSettings writes its changes out at the latest in its
        // destructor, so the address is on disk before the session is created. The port is known
        // only once the server exists.
        QSettings settings(QDir(data.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("achievements/server"),
                          QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    }

    // A failed ASSERT inside this lambda returns from the lambda alone; the searches for secrets
    // after it still run.
    QByteArray errors = stderrOf([&] {
        EmulationSession session(standInCore(), data.path());
        // Connected before the login and the game, so no notice from either can be missed.
        GuiThreadSpy notices(&session, &EmulationSession::achievementNotice);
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

        // Copied once the game is known. Only the first four kinds are compared, so later requests
        // cannot disturb the check, and the minimum size also covers the at(1) access below.
        const QList<QByteArray> kinds = requestKinds(server);
        ASSERT_GE(kinds.size(), 4);
        EXPECT_EQ(kinds.mid(0, 4), (QList<QByteArray> {"login2", "gameid", "patch", "startsession"}));
        const HttpExchange& login = server.exchanges().first();
        EXPECT_EQ(formField(login.body, "p"), QByteArray("p"));
        EXPECT_FALSE(login.path.contains("p=")) << "the password travels in the body only";
        EXPECT_EQ(formField(server.exchanges().at(1).body, "m"), service.hash.toLatin1());

        // The award arrives only after the game has run for a while. Waiting for one first also
        // keeps the loop below from passing with nothing to check.
        ASSERT_TRUE(waitFor([&] { return requestKinds(server).contains("awardachievement"); }));
        for (const HttpExchange& exchange : server.exchanges()) {
            if (formField(exchange.body, "r") == "awardachievement") {
                EXPECT_EQ(formField(exchange.body, "a"), QByteArray("101"));
            }
        }
        const GameView* view = qobject_cast<const GameView*>(window.centralWidget());
        ASSERT_NE(view, nullptr);
        // Other notices may be shown before the unlock, so this waits for the line that begins
        // with the achievement's title.
        ASSERT_TRUE(waitFor([&] { return view->lastAchievementNotice().line.startsWith(QStringLiteral("Five")); }));
        EXPECT_TRUE(view->lastAchievementNotice().line.contains(QStringLiteral("5 очк.")));
        EXPECT_TRUE(view->lastAchievementNotice().header.contains(QStringLiteral("12.50%")));
        bool unlockNotice = false;
        // The same unlock is checked as data: 5 points and a rarity of 12.5 here correspond to "5
        // очк." and "12.50%" in the view. The flag proves that such a notice was really emitted,
        // since the expectations inside the loop run only on a match.
        for (const QList<QVariant>& arguments : notices) {
            const auto notice = arguments.first().value<AchievementNotice>();
            if (notice.kind == AchievementNotice::AchievementUnlocked && notice.title == QStringLiteral("Five")) {
                unlockNotice = true;
                EXPECT_EQ(notice.points, 5u);
                EXPECT_DOUBLE_EQ(notice.rarity, 12.5);
            }
        }
        EXPECT_TRUE(unlockNotice);
        window.close();
    });
    EXPECT_FALSE(errors.contains("tok123")) << errors.toStdString();
    // The password "p" is too short to search for by itself, so the form field as it would be sent
    // is searched for instead.
    EXPECT_FALSE(errors.contains("p=p")) << errors.toStdString();
    EXPECT_FALSE(anyFileHolds(data.path(), "tok123"));
}

// The whole road through the settings page: log in, pick the bottom right
// corner, play until the unlock shows its card with the downloaded badge;
// the next start logs in by the token kept in the (private) keyring.
TEST(AchievementsScreen, PageLoginCardAndTokenLoginAfterARestart)
{
    // Long and distinctive, so that finding it in a file or in stderr cannot be a coincidence.
    const QByteArray password = "pw-secret-9";
    QTemporaryDir data;
    const QString game = data.filePath(QStringLiteral("toy.md"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(game).toStdString(), vcstandin::RomRecipe()));
    QFile gameFile(game);
    ASSERT_TRUE(gameFile.open(QIODevice::ReadOnly));
    ServiceGame service;
    service.hash = QString::fromLatin1(QCryptographicHash::hash(gameFile.readAll(), QCryptographicHash::Md5).toHex());
    LocalHttpServer server([&service](const HttpExchange& exchange) {
        // Badge pictures are recognised by the request path; everything else falls through to the
        // answer chosen from the body.
        if (const std::optional<HttpAnswer> badge = badgeAnswer(exchange.path))
            return *badge;
        return HttpAnswer::reply(200, serviceAnswer(exchange.body, service));
    });
    {
        QSettings settings(QDir(data.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("achievements/server"),
                          QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    }

    QByteArray errors = stderrOf([&] {
        EmulationSession session(standInCore(), data.path());
        MainWindow window(&session, data.path(), true);
        window.setFocusPauseAllowed(false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        bool loggedIn = false;
        // showSettingsDialog blocks in the dialog's own event loop, so the steps are queued
        // beforehand and run once that loop starts. An ASSERT in here leaves just this slot, which
        // is why loggedIn carries the outcome to the test body.
        QTimer::singleShot(0, &window, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>(QStringLiteral("achievementUsername"))->setText(QStringLiteral("u"));
            dialog->findChild<QLineEdit*>(QStringLiteral("achievementPassword"))->setText(QString::fromLatin1(password));
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("Войти"))
                    button->click();
            }
            auto* status = dialog->findChild<QLabel*>(QStringLiteral("achievementAccountStatus"));
            EXPECT_EQ(status->text(), QStringLiteral("Вход в RetroAchievements…"));
            // Waits with the dialog still open, so the account label has to follow the state
            // change live.
            loggedIn = waitFor([&] { return window.achievementsState().loggedIn; });
            EXPECT_EQ(status->text(), window.achievementsState().statusMessage);
            // The id chosen here must come back as popups.corner() once OK has been pressed.
            dialog->findChild<AchievementPositionPicker*>(QStringLiteral("achievementPosition"))->buttons()->button(5)->click();
            dialog->findChild<QDialogButtonBox*>(QStringLiteral("settingsButtons"))
                ->button(QDialogButtonBox::Ok)
                ->click();
        });
        window.showSettingsDialog(4);
        ASSERT_TRUE(loggedIn) << window.achievementsState().statusMessage.toStdString();

        window.openGame(game, true);
        const GameView* view = qobject_cast<const GameView*>(window.centralWidget());
        ASSERT_NE(view, nullptr);
        const AchievementPopups& popups = view->achievementPopups();
        // The badge is downloaded separately and may arrive after the card has appeared, so both
        // are awaited. isEmpty() is tested first because front() needs an element.
        ASSERT_TRUE(waitFor([&] {
            return !popups.isEmpty() && popups.front().title.startsWith(QStringLiteral("Five"))
                && !popups.front().badge.isNull();
        }));
        EXPECT_EQ(popups.front().headline, QStringLiteral("ДОСТИЖЕНИЕ ОТКРЫТО · 12.50%"));
        EXPECT_EQ(popups.corner(), 5);
        ASSERT_TRUE(popups.hasCard());
        const QImage card = popups.card().toImage();
        const double ratio = popups.card().devicePixelRatio();
        // Takes card units and converts them to pixels of the image: at a device pixel ratio of 2,
        // x = 53 reads column 106.
        const auto at = [&](int x, int y) { return card.pixelColor(int(x * ratio), int(y * ratio)); };
        // Allows a difference of 2 in each channel for rounding. fromRgba keeps the alpha that the
        // plain QRgb constructor would drop, so an expected alpha of 0xF5 (245) accepts 243 to
        // 247.
        const auto near = [](const QColor& colour, QRgb expected) {
            const QColor wanted = QColor::fromRgba(expected);
            return std::abs(colour.red() - wanted.red()) <= 2 && std::abs(colour.green() - wanted.green()) <= 2
                && std::abs(colour.blue() - wanted.blue()) <= 2 && std::abs(colour.alpha() - wanted.alpha()) <= 2;
        };
        EXPECT_TRUE(near(at(6, popups.cardHeight() / 2), 0xF511171E)) << qPrintable(at(6, 50).name(QColor::HexArgb));
        // One unit from the left edge the card must be fully opaque and in another colour than at
        // x = 6, where it is slightly translucent.
        EXPECT_TRUE(near(at(1, popups.cardHeight() / 2), 0xFF7EE0E9)) << qPrintable(at(1, 50).name(QColor::HexArgb));
        // Derived from the card's height because that can vary: a height of 144 gives (144 - 24 -
        // 60) / 2 = 30, so the badge is sampled at y = 71.
        const int boxTop = (popups.cardHeight() - 24 - 60) / 2;
        EXPECT_TRUE(near(at(53, boxTop + 41), kBadgeRed)) << qPrintable(at(53, boxTop + 41).name(QColor::HexArgb));
        QWidget* shown = window.centralWidget();
        // The cast is needed because view was obtained as a pointer to const. The grabbed picture
        // is also saved for a person to look at; nothing depends on the saving.
        const QImage screen = const_cast<GameView*>(view)->grabDisplayedImage();
        const QString folder = QStringLiteral(VC_BIN_DIR "/../test-screens");
        QDir().mkpath(folder);
        screen.save(QDir(folder).filePath(QStringLiteral("achievement-card.png")));
        // Popups are placed on a canvas in units of their own: a window 1080 high gives a scale of
        // 1.5, so a view 1920 wide is a canvas 1280 wide. Below a height of 360 the scale stays at
        // 0.5.
        const double scale = std::max(0.5, window.height() / 720.0);
        const int canvasWidth = int(std::lround(shown->width() / scale));
        const int canvasHeight = int(std::lround(shown->height() / scale));
        const QPoint corner = popups.cardPosition(canvasWidth, canvasHeight);
        EXPECT_GT(corner.x(), canvasWidth / 2);
        EXPECT_GT(corner.y(), canvasHeight / 2);
        // Pixels of the grabbed image per widget unit. A canvas point is multiplied by scale and
        // then by this: with a card at x = 800, scale 1.5 and ratio 1, (800 + 53) * 1.5 reads
        // column 1279.
        const double screenRatio = double(screen.width()) / shown->width();
        const QColor onScreen = screen.pixelColor(int((corner.x() + 53) * scale * screenRatio),
                                                  int((corner.y() + boxTop + 41) * scale * screenRatio));
        EXPECT_TRUE(near(onScreen, kBadgeRed)) << qPrintable(onScreen.name(QColor::HexArgb));
        window.close();
    });

    const qsizetype before = server.exchanges().size();
    // The second run uses the same data folder and neither opens the dialog nor calls
    // loginAchievements, so the login must come from what the first run kept. The text is appended
    // so that the final search covers both runs.
    errors += stderrOf([&] {
        EmulationSession session(standInCore(), data.path());
        MainWindow window(&session, data.path(), true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitFor([&] { return window.achievementsState().loggedIn; }))
            << window.achievementsState().statusMessage.toStdString();
        window.close();
    });
    // The first run's last requests may still arrive after before was taken:
    // the restart's login is the first login after it.
    const qsizetype loginAt = requestKinds(server).indexOf("login2", before);
    // indexOf gives -1 when there was no further login, which is stopped here before it is used as
    // an index.
    ASSERT_GE(loginAt, before) << requestKinds(server).mid(before).join(' ').toStdString();
    const HttpExchange& login = server.exchanges().at(loginAt);
    EXPECT_EQ(formField(login.body, "t"), QByteArray("tok123"));
    EXPECT_TRUE(formField(login.body, "p").isEmpty());
    // The Base64 form is searched for as well, since a merely encoded token would slip past the
    // plain search.
    for (const QByteArray& secret : {password, QByteArray("tok123"), QByteArray("tok123").toBase64()}) {
        EXPECT_FALSE(errors.contains(secret)) << secret.data();
        EXPECT_FALSE(anyFileHolds(data.path(), secret)) << secret.data();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need an application object, so it is created before any test runs. Qt removes the
    // options it knows from argv first and GoogleTest parses the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
