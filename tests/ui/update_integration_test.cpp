// The window's side of an update whose helper is ready: a close that is
// refused, or that waits for a movie and is then given up, cancels the
// update and offers it again.
#include "tests/ui/window_fixture.h"
#include "ui/update_controller.h"
#include "update/update_service.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Every test starts with a shown window from the fixture base; the updater is reached through that
// window, so a test that replaces the window also gets a new updater.
class UpdateIntegrationTest : public WindowFixture {
protected:
    void SetUp() override { createWindow().show(); }

    UpdateController* updates() const { return window->updateController(); }
    // Reads a label inside the updater's dialog and so needs that dialog to exist; the tests of a
    // cancelled update assert this first.
    QString status() const
    {
        return updates()->dialog()->findChild<QLabel*>(QStringLiteral("updateStatus"))->text();
    }
    // Emits the service's signal directly, so the window reacts as to a ready helper without a
    // download or a second process.
    void helperReady() { emit updates()->service()->restarting(); }

    // A translated heading followed by the reason, compared as a whole with the status label.
    const QString cancelled = QStringLiteral(
        "Не удалось установить обновление.\nThe application was not closed; the update was cancelled.");
};

TEST_F(UpdateIntegrationTest, MenuActionStartsACheck)
{
    QAction* check = window->findChild<QAction*>(QStringLiteral("checkUpdatesAction"));
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    ASSERT_NE(updates()->dialog(), nullptr);
    EXPECT_TRUE(updates()->dialog()->isVisible());
    // No release site in this build: the check says so and blames no connection.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !updates()->service()->isRunning(); }, 5000));
    EXPECT_EQ(status(), QStringLiteral("В этой сборке не задан источник обновлений: проверка обновлений недоступна."));
}

TEST_F(UpdateIntegrationTest, AnIgnoredServerSettingIsNamedUnderTheFailure)
{
    window.reset();
    // The setting is written between two windows, so that the second one starts with it in place.
    writeSettings({{QStringLiteral("updates/server"), QStringLiteral("http://releases.example.org/")}});
    createWindow().show();
    window->checkForUpdates(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !updates()->service()->isRunning(); }, 5000));
    // Only the end of the text is compared, because the failure itself stands before this reason.
    EXPECT_TRUE(status().endsWith(QStringLiteral("The update server \"http://releases.example.org/\" is ignored: it "
                                                 "must be an https address, or http on a loopback host.")))
        << status().toStdString();
}

TEST_F(UpdateIntegrationTest, RefusedCloseCancelsTheUpdate)
{
    // The second check answers false, which refuses the close that the restart asks for.
    window->setDiscardChecks(nullptr, [] { return false; });
    helperReady();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(updates()->isRestarting());
    ASSERT_NE(updates()->dialog(), nullptr);
    EXPECT_EQ(status(), cancelled);
}

TEST_F(UpdateIntegrationTest, AbandonedMovieCloseCancelsTheUpdate)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    port.movieRecording = true;
    // Both posts are refused while a movie is recording, so the close that waits for the movie
    // cannot finish and is given up.
    port.refused.insert(QStringLiteral("stopMovie"));
    port.refused.insert(QStringLiteral("closeGame"));
    helperReady();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(updates()->isRestarting());
    ASSERT_NE(updates()->dialog(), nullptr);
    EXPECT_EQ(status(), cancelled);
}

} // namespace
