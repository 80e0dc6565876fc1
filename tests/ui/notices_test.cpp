// Which reports become toasts, with which durations and keys, and which
// also reach stderr; the achievement notices' texts; volume steps.
#include "tests/ui/window_fixture.h"

#include "achievements/achievements_types.h"
#include "audio/audio_output.h"
#include "input/input_manager.h"
#include "netplay/netplay_controller.h"
#include "session/emulation_session.h"
#include "tests/ui/stderr_capture.h"
#include "video/game_view.h"

#include <QSignalSpy>

#include <functional>

namespace {

constexpr int kReferenceMs = 500;

class NoticesTest : public WindowFixture {
protected:
    void SetUp() override
    {
        writeSettings({{QStringLiteral("achievements/notifications"), true}});
        createWindow();
        view = qobject_cast<GameView*>(window->centralWidget());
    }

    struct Shown {
        QString text;
        QString key;
        qint64 durationMs = 0;
    };

    // The toast the work leaves, its duration measured against a reference
    // toast shown just before.
    Shown toastAfter(const std::function<void()>& work)
    {
        view->showToast(QStringLiteral("reference"), kReferenceMs);
        const qint64 referenceExpiry = view->toastBoard().toasts().last().expiry;
        work();
        const ToastEntry& toast = view->toastBoard().toasts().last();
        return {toast.text, toast.key, toast.expiry - referenceExpiry + kReferenceMs};
    }

    GameView* view = nullptr;
};

AchievementNotice notice(int kind, bool hardcore = false)
{
    AchievementNotice n;
    n.kind = kind;
    n.title = QStringLiteral("Кольца");
    n.description = QStringLiteral("Собрать 100 колец");
    n.points = 10;
    n.rarity = 12.35;
    n.hardcore = hardcore;
    return n;
}

// A refused "achievements/server" reaches the window and stderr, named
// without the user name and password written into it.
class ServerSettingNoticeTest : public WindowFixture {};

TEST_F(ServerSettingNoticeTest, ARefusedServerIsReportedWithoutItsUserInformation)
{
    writeSettings({{QStringLiteral("achievements/server"), QStringLiteral("https://user:s3cret@ra.example.net/path")}});
    const QByteArray errors = stderrOf([&] { createWindow(); });
    auto* view = qobject_cast<GameView*>(window->centralWidget());
    ASSERT_NE(view, nullptr);
    QString shown;
    for (const ToastEntry& toast : view->toastBoard().toasts()) {
        if (toast.key == QLatin1String("achievements"))
            shown = toast.text;
    }
    EXPECT_TRUE(shown.contains(QLatin1String("ra.example.net/path"))) << shown.toStdString();
    EXPECT_TRUE(errors.contains("ra.example.net/path")) << errors.constData();
    for (const char* secret : {"s3cret", "user"}) {
        EXPECT_FALSE(shown.contains(QLatin1String(secret))) << shown.toStdString();
        EXPECT_FALSE(errors.contains(secret)) << errors.constData();
    }
}

} // namespace

TEST_F(NoticesTest, ToastTable)
{
    struct Row {
        const char* name;
        std::function<void()> emitIt;
        QString text;
        QString key;
        int durationMs;
        bool stderrLine;
    };
    const Row rows[] = {
        {"action notice", [&] { emit emulation.actionNotice(QStringLiteral("Игра сохранена")); },
         QStringLiteral("Игра сохранена"), QStringLiteral("action"), 2000, false},
        {"action completed", [&] { emit emulation.actionCompleted(QStringLiteral("Готово")); },
         QStringLiteral("Готово"), QStringLiteral("action"), 2000, false},
        {"compatibility warning", [&] { emit emulation.movieCompatibilityWarning(QStringLiteral("Другое ядро")); },
         QStringLiteral("Другое ядро"), QStringLiteral("recordingCompatibility"), 10000, false},
        {"achievement load failure", [&] { emit emulation.achievementNotice(notice(3)); },
         QStringLiteral("Кольца"), QStringLiteral("achievementLoadFailed"), 3500, false},
        {"session notice", [&] { emit emulation.notification(QStringLiteral("Не удалось записать сохранение")); },
         QStringLiteral("Не удалось записать сохранение"), QStringLiteral("notice"), 4000, true},
        {"audio unavailable",
         [&] { emit window->findChild<AudioOutput*>()->unavailable(QStringLiteral("Звук недоступен")); },
         QStringLiteral("Звук недоступен"), QStringLiteral("audio"), 4000, true},
        {"netplay notice",
         [&] { emit window->findChild<NetplayController*>()->notice(QStringLiteral("Связь потеряна. Переподключение…")); },
         QStringLiteral("Связь потеряна. Переподключение…"), QStringLiteral("netplay"), 3000, false},
        {"input notice",
         [&] { emit window->findChild<InputManager*>()->notification(QStringLiteral("Геймпады недоступны: нет SDL")); },
         QStringLiteral("Геймпады недоступны: нет SDL"), QStringLiteral("gamepad"), 3000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shown shown;
        const QByteArray errors = stderrOf([&] { shown = toastAfter(row.emitIt); });
        EXPECT_EQ(shown.text, row.text);
        EXPECT_EQ(shown.key, row.key);
        EXPECT_NEAR(double(shown.durationMs), row.durationMs, 100.0);
        EXPECT_EQ(errors, row.stderrLine ? row.text.toUtf8() + '\n' : QByteArray());
    }
}

TEST_F(NoticesTest, ACompatibilityWarningSentBothWaysShowsOnce)
{
    const QString text = QStringLiteral("Запись сделана другой версией ядра");
    Shown shown;
    const QByteArray errors = stderrOf([&] {
        shown = toastAfter([&] {
            emit emulation.movieCompatibilityWarning(text);
            emit emulation.notification(text);
        });
    });
    EXPECT_EQ(shown.key, QStringLiteral("recordingCompatibility")) << "the notice toast does not replace it";
    EXPECT_NEAR(double(shown.durationMs), 10000.0, 100.0);
    EXPECT_EQ(errors, text.toUtf8() + '\n');
    // The same text later is a notice of its own again.
    emit emulation.notification(text);
    EXPECT_EQ(view->toastBoard().toasts().last().key, QStringLiteral("notice"));
}

TEST_F(NoticesTest, AchievementNoticeTexts)
{
    emit emulation.achievementNotice(notice(1));
    EXPECT_EQ(view->lastAchievementNotice().header, QStringLiteral("ДОСТИЖЕНИЕ ОТКРЫТО · 12.35%"));
    EXPECT_EQ(view->lastAchievementNotice().line, QStringLiteral("Кольца · 10 очк."));
    EXPECT_TRUE(view->lastAchievementNotice().withBadge);

    emit emulation.achievementNotice(notice(2, false));
    EXPECT_EQ(view->lastAchievementNotice().header, QStringLiteral("ДОСТИЖЕНИЕ ОТКРЫТО · 12.35%"))
        << "mastery without hardcore shows nothing";
    emit emulation.achievementNotice(notice(2, true));
    EXPECT_EQ(view->lastAchievementNotice().header, QStringLiteral("МАСТЕРСТВО"));
    EXPECT_EQ(view->lastAchievementNotice().line, QStringLiteral("Кольца"));

    emit emulation.achievementNotice(notice(0));
    EXPECT_EQ(view->lastAchievementNotice().header, QStringLiteral("ИГРА РАСПОЗНАНА"));
    EXPECT_FALSE(view->lastAchievementNotice().withBadge);
}

TEST_F(NoticesTest, VolumeStepsStopAtTheLimits)
{
    QSignalSpy changes(window.get(), &MainWindow::volumeChanged);
    window->setVolume(3);
    window->setVolume(3 - 5);
    EXPECT_EQ(view->toastBoard().toasts().last().text, QStringLiteral("Громкость: 0%"));
    EXPECT_EQ(view->toastBoard().toasts().last().key, QStringLiteral("volume"));
    window->setVolume(100);
    const int before = int(changes.count());
    window->setVolume(105);
    EXPECT_EQ(changes.count(), before) << "no change at the top";
    EXPECT_EQ(changes.last(), QVariantList {100});
}
