// The settings dialog's achievements page and the main window's handling of
// the achievements states: what OK writes, the account block that acts at
// once, the picture cache button and the badge prefetch.
#include "achievements/achievement_network.h"
#include "achievements/achievement_position_picker.h"
#include "achievements/local_http_server.h"
#include "tests/ui/window_fixture.h"
#include "ui/settings_dialog.h"
#include "video/game_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Tests the achievements page by letting the window open its settings dialog while a handler plays
// the user's part. Each test stores its settings first, creates the window, acts on the dialog in
// runPage and then compares the stored settings with the calls recorded by port. No real session
// answers: the tests emit achievementsChanged on emulation themselves to play logins, game changes
// and lost connections. The prefetch test opens no dialog and watches the requests reaching a
// local server instead.
class AchievementsPageTest : public WindowFixture {
protected:
    // The handler runs body on the shown dialog and only then clicks OK or Cancel, so checks
    // inside body see the state before OK has written anything. What OK did must be checked after
    // runPage returns.
    void runPage(const std::function<void(SettingsDialog&)>& body, bool ok = true)
    {
        prompts.dialogHandler = [&](QDialog& shown) {
            auto& dialog = static_cast<SettingsDialog&>(shown);
            dialog.show();
            body(dialog);
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("settingsButtons"));
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return dialog.result();
        };
        window->showSettingsDialog(SettingsDialog::achievementsPage);
    }

    // A missing widget is recorded as a failure under its object name, and the caller then
    // receives null.
    template <typename Widget>
    static Widget* named(QWidget& dialog, const char* name)
    {
        auto* found = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Finds the first button with this visible text. The labels are Russian, hence the UTF-8
    // conversion.
    static QPushButton* button(QWidget& dialog, const char* text)
    {
        for (QPushButton* each : dialog.findChildren<QPushButton*>()) {
            if (each->text() == QString::fromUtf8(text))
                return each;
        }
        ADD_FAILURE() << text;
        return nullptr;
    }

    // The first letter is left out of the search text so that both "Achievements" and
    // "achievements" match. The order of the calls is kept, which the login test needs.
    QStringList achievementCalls() const
    {
        QStringList kept;
        for (const QString& call : port.calls) {
            if (call.contains(QLatin1String("chievements")))
                kept.append(call);
        }
        return kept;
    }
};

TEST_F(AchievementsPageTest, StoredHardcoreShowsSoftcoreAndOkWritesItOff)
{
    writeSettings({{QStringLiteral("achievements/hardcore"), true}});
    createWindow();
    // Drops whatever the start of the window recorded, so that only calls caused by the dialog are
    // compared.
    port.calls.clear();
    runPage([&](SettingsDialog& dialog) {
        EXPECT_EQ(named<QComboBox>(dialog, "achievementMode")->currentText(), QStringLiteral("Softcore"));
    });
    // Hardcore was stored as true and the test changes nothing on the page, so a false here shows
    // that OK itself wrote it.
    EXPECT_EQ(storedSetting(QStringLiteral("achievements/hardcore")).toBool(), false);
    EXPECT_EQ(achievementCalls(), QStringList {QStringLiteral("setAchievementsEnabled(true, false)")});
}

TEST_F(AchievementsPageTest, TheEnableBoxGatesTheAccountBlock)
{
    createWindow();
    port.calls.clear();
    runPage([&](SettingsDialog& dialog) {
        auto* enabled = named<QCheckBox>(dialog, "achievementsEnabled");
        // The toggle is handled within the call, so the widgets can be checked on the next lines
        // without waiting.
        enabled->setChecked(false);
        EXPECT_FALSE(named<QComboBox>(dialog, "achievementMode")->isEnabled());
        EXPECT_FALSE(named<QLineEdit>(dialog, "achievementUsername")->isEnabled());
        EXPECT_FALSE(named<QLineEdit>(dialog, "achievementPassword")->isEnabled());
        EXPECT_FALSE(button(dialog, "Войти")->isEnabled());
        EXPECT_FALSE(button(dialog, "Выйти")->isEnabled());
        bool explained = false;
        // The hint is looked up by its text among all labels; one match is enough.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            explained = explained || label->text() == QStringLiteral("Включите достижения для входа в аккаунт.");
        EXPECT_TRUE(explained);
        enabled->setChecked(true);
        EXPECT_TRUE(button(dialog, "Войти")->isEnabled());
        EXPECT_FALSE(button(dialog, "Выйти")->isEnabled()) << "nobody is logged in";
        // Switched off again before OK, so it is this last state that must be stored and sent as
        // "false, false".
        enabled->setChecked(false);
    });
    EXPECT_EQ(storedSetting(QStringLiteral("achievements/enabled")).toBool(), false);
    EXPECT_EQ(achievementCalls(), QStringList {QStringLiteral("setAchievementsEnabled(false, false)")});
}

TEST_F(AchievementsPageTest, LoggingIn)
{
    writeSettings({{QStringLiteral("achievements/hardcore"), true}});
    createWindow();
    port.calls.clear();
    runPage([&](SettingsDialog& dialog) {
        auto* name = named<QLineEdit>(dialog, "achievementUsername");
        auto* password = named<QLineEdit>(dialog, "achievementPassword");
        auto* status = named<QLabel>(dialog, "achievementAccountStatus");
        // A name of spaces counts as empty. The password is filled in, so only the name can be the
        // reason for the refusal.
        name->setText(QStringLiteral("   "));
        password->setText(QStringLiteral("p"));
        button(dialog, "Войти")->click();
        EXPECT_EQ(status->text(), QStringLiteral("Введите имя пользователя и пароль."));
        EXPECT_TRUE(achievementCalls().isEmpty()) << "no request";
        // The spaces around the name are cut off: " u " reaches the port as "u". The password
        // typed above is still in its field.
        name->setText(QStringLiteral(" u "));
        button(dialog, "Войти")->click();
        EXPECT_EQ(status->text(), QStringLiteral("Вход в RetroAchievements…"));
        // The field is emptied as soon as the request is made, without waiting for an answer.
        EXPECT_TRUE(password->text().isEmpty());
        // The port only records the login, so its success is played by hand. The open dialog must
        // take over the message and enable the logout button at once.
        AchievementsState state;
        state.enabled = true;
        state.loggedIn = true;
        state.userName = QStringLiteral("u");
        state.statusMessage = QStringLiteral("RetroAchievements: вход выполнен");
        emit emulation.achievementsChanged(state);
        EXPECT_EQ(status->text(), state.statusMessage);
        EXPECT_TRUE(button(dialog, "Выйти")->isEnabled());
        named<AchievementPositionPicker>(dialog, "achievementPosition")->buttons()->button(5)->click();
    });
    EXPECT_EQ(achievementCalls(), (QStringList {QStringLiteral("setAchievementsEnabled(true, false)"),
                                                QStringLiteral("loginAchievements(u, <password>)")}))
        << "softcore first; OK then writes nothing more";
    EXPECT_EQ(storedSetting(QStringLiteral("achievements/hardcore")).toBool(), false);
    // The chosen corner must be stored and also reach the view that already exists, without a
    // restart.
    EXPECT_EQ(storedSetting(QStringLiteral("achievements/position")).toInt(), 5);
    EXPECT_EQ(window->findChild<GameView*>()->achievementPopups().corner(), 5);
}

TEST_F(AchievementsPageTest, ClearingThePictureCache)
{
    createWindow();
    const QString folder = QDir(data.path()).filePath(QStringLiteral("achievements/badges"));
    // The first round clears an ordinary cache path. The second puts a symbolic link to the data
    // folder in its place, and there the page must report that not everything was deleted.
    for (bool linked : {false, true}) {
        if (linked) {
            // The old folder has to go first, because QFile::link does not replace an existing
            // entry.
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QFile::link(data.path(), folder));
        }
        runPage([&](SettingsDialog& dialog) {
            auto* clear = named<QPushButton>(dialog, "clearAchievementPictures");
            clear->click();
            // Clearing ends later, through the event loop, so the disabled button and the progress
            // text can be seen right after the click.
            EXPECT_FALSE(clear->isEnabled());
            bool progress = false;
            for (QLabel* label : dialog.findChildren<QLabel*>())
                progress = progress || label->text() == QStringLiteral("Очистка картинок…");
            EXPECT_TRUE(progress);
            // Runs the event loop until the button is enabled again; by then the result text must
            // be in place.
            QTRY_VERIFY(clear->isEnabled());
            const QString expected = linked
                ? QStringLiteral("Не все картинки удалось удалить. Проверьте доступ к папке кэша.")
                : QStringLiteral("Кэш картинок очищен.");
            bool reported = false;
            for (QLabel* label : dialog.findChildren<QLabel*>())
                reported = reported || label->text() == expected;
            EXPECT_TRUE(reported) << linked;
        });
    }
}

// The badges of a state are prefetched from the local server (each a
// missing picture, so that every run asks again).
TEST_F(AchievementsPageTest, PrefetchFollowsGamesAndTheConnection)
{
    LocalHttpServer server([](const HttpExchange&) { return HttpAnswer::reply(404, {}); });
    // Stored before the window is created, so that the badge addresses below belong to the
    // configured server.
    writeSettings({{QStringLiteral("achievements/server"), QStringLiteral("http://127.0.0.1:%1").arg(server.port())}});
    createWindow();
    // badge("1") followed by "_lock.png" is requested from the server as "/Badge/1_lock.png".
    const auto badge = [&](const char* name) {
        return QStringLiteral("http://127.0.0.1:%1/Badge/%2").arg(server.port()).arg(QLatin1String(name));
    };
    AchievementsState state;
    state.enabled = true;
    state.loggedIn = true;
    state.gameId = 7;
    for (const char* name : {"1", "2"}) {
        AchievementEntry entry;
        entry.badgeUrl = badge(name) + QStringLiteral(".png");
        entry.lockedBadgeUrl = badge(name) + QStringLiteral("_lock.png");
        state.achievements.append(entry);
    }
    // Achievement by achievement, the unlocked picture before the locked one.
    const QList<QByteArray> order {"/Badge/1.png", "/Badge/1_lock.png", "/Badge/2.png", "/Badge/2_lock.png"};
    const auto paths = [&] {
        QList<QByteArray> seen;
        for (const HttpExchange& exchange : server.exchanges())
            seen.append(exchange.path);
        return seen;
    };
    GameView* view = window->findChild<GameView*>();
    // Puts up a card by hand so that there is something to clear. The check after the signal does
    // not wait, so the clearing must happen while the signal is handled.
    view->showAchievementNotice(QStringLiteral("H"), QStringLiteral("T"), QString(), QString(), false);
    emit emulation.achievementsChanged(state);
    EXPECT_TRUE(view->achievementPopups().isEmpty()) << "another game clears the cards";
    QTRY_COMPARE(paths(), order);
    state.disconnected = true;
    emit emulation.achievementsChanged(state);
    // The absence of a request cannot be polled for, so a fixed pause gives a wrong one time to
    // arrive.
    QTest::qWait(100);
    EXPECT_EQ(paths().size(), 4) << "nothing while the connection is lost";
    state.disconnected = false;
    emit emulation.achievementsChanged(state);
    // The game is unchanged, yet all four pictures are asked for again: 4 + 4 = 8.
    QTRY_COMPARE(paths().size(), 8);
    // Repeating the same connected state must not start a third round.
    emit emulation.achievementsChanged(state);
    QTest::qWait(100);
    EXPECT_EQ(paths(), order + order) << "one prefetch when the connection is back";
    // With achievements switched off the state still lists its badges, but the count must stay at
    // 8.
    state.enabled = false;
    emit emulation.achievementsChanged(state);
    QTest::qWait(100);
    EXPECT_EQ(paths().size(), 8);
}

} // namespace
