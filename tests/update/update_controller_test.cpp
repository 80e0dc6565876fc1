// The main window's side of the self-update: when checks run, what the
// dialog shows, and a close that does not happen after the helper is ready.
#include "tests/update/service_run.h"
#include "ui/update_controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

namespace {

class UpdateControllerTest : public ::testing::Test {
protected:
    UpdateControllerTest()
    {
        settings.setValue(QStringLiteral("updates/server"), site.root());
        settings.setValue(QStringLiteral("updates/publicKey"), key.publicKeyHex());
        controller = new UpdateController(settings, window, [this] {
            ++closeRequests;
            return closeAccepted;
        });
        controller->service()->setHandOff(handOff.function());
        window->show();
    }
    ~UpdateControllerTest() override { delete window; }

    QByteArray latest() const { return site.path(QStringLiteral("latest")); }
    QByteArray assetPath() const
    {
        return site.path(QStringLiteral("download/v1.10.0/") + testAssetName(QStringLiteral("1.10.0")));
    }
    bool idle() const { return !controller->service()->isRunning(); }
    void waitIdle() { ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000)); }
    UpdateDialog* dialog() const { return controller->dialog(); }
    QString status() const { return dialog()->findChild<QLabel*>(QStringLiteral("updateStatus"))->text(); }
    QPushButton* primary() const { return dialog()->findChild<QPushButton*>(QStringLiteral("updatePrimaryButton")); }
    void startInstall()
    {
        controller->checkForUpdates(true);
        waitIdle();
        primary()->click();
    }

    QTemporaryDir directory;
    QSettings settings {directory.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ReleaseSite site;
    TestSigningKey key;
    RecordedHandOff handOff;
    QWidget* window = new QWidget;
    UpdateController* controller = nullptr;
    int closeRequests = 0;
    bool closeAccepted = true;
    QByteArray archive = QByteArray(300000, 'a');
};

TEST_F(UpdateControllerTest, StartUpCheckShowsAReleaseWithoutFocusAndNothingElse)
{
    site.publish(QStringLiteral("v1.9.9"), archive, key);
    controller->checkForUpdates(false);
    waitIdle();
    EXPECT_EQ(dialog(), nullptr) << "up to date: nothing shown";

    site.publish(QStringLiteral("v1.10.0"), archive, key);
    controller->checkForUpdates(false);
    waitIdle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(dialog()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(primary()->text(), QStringLiteral("Скачать и установить"));
}

TEST_F(UpdateControllerTest, StartUpCheckOffAndFailuresStaySilent)
{
    settings.setValue(QStringLiteral("updates/checkOnStartup"), false);
    controller->checkForUpdates(false);
    EXPECT_TRUE(idle());
    EXPECT_EQ(site.hits(latest()), 0);

    settings.setValue(QStringLiteral("updates/checkOnStartup"), true);
    controller->checkForUpdates(false); // no release published: 404
    waitIdle();
    EXPECT_EQ(site.hits(latest()), 1);
    EXPECT_EQ(dialog(), nullptr);
}

// A build without a release site or key has nothing to check: the start-up
// check makes no request and shows nothing, the menu's check says so and
// blames no connection.
TEST_F(UpdateControllerTest, WithoutASourceNothingIsAskedAndTheMenuSaysSo)
{
    const QString noSource
        = QStringLiteral("В этой сборке не задан источник обновлений: проверка обновлений недоступна.");
    for (const char* removed : {"updates/server", "updates/publicKey"}) {
        SCOPED_TRACE(removed);
        settings.remove(QString::fromLatin1(removed));
        controller->checkForUpdates(false);
        EXPECT_TRUE(idle());
        EXPECT_EQ(dialog(), nullptr);
        controller->checkForUpdates(true);
        EXPECT_TRUE(idle());
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(status(), noSource);
        EXPECT_EQ(site.hits(latest()), 0);
        dialog()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settings.setValue(QStringLiteral("updates/server"), site.root());
        settings.setValue(QStringLiteral("updates/publicKey"), key.publicKeyHex());
    }
}

TEST_F(UpdateControllerTest, MenuDuringACheckStartsNoSecondAndShowsItsOutcome)
{
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    controller->checkForUpdates(false);
    controller->checkForUpdates(true);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(status(), QStringLiteral("Проверка обновлений…"));
    EXPECT_FALSE(dialog()->testAttribute(Qt::WA_ShowWithoutActivating));
    waitIdle();
    EXPECT_EQ(site.hits(latest()), 1);
    EXPECT_EQ(status(), QStringLiteral("Доступно обновление. После установки приложение перезапустится."));
}

TEST_F(UpdateControllerTest, FailedInstallOffersTheInstallationAgain)
{
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    QByteArray changed = archive;
    changed[5] = 'b';
    site.set(assetPath(), HttpAnswer::reply(200, changed));
    startInstall();
    waitIdle();
    EXPECT_EQ(status(), QStringLiteral("Контрольная сумма обновления не совпадает. Загрузите архив ещё раз."));
    EXPECT_EQ(primary()->text(), QStringLiteral("Скачать и установить"));
    EXPECT_TRUE(primary()->isEnabled());
    EXPECT_TRUE(handOff.archives.isEmpty());

    site.set(assetPath(), HttpAnswer::reply(200, archive));
    primary()->click();
    waitIdle();
    EXPECT_EQ(handOff.archives.size(), 1);
    EXPECT_EQ(status(), QStringLiteral("Обновление подготовлено. Перезапуск…"));
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(controller->isRestarting());
}

TEST_F(UpdateControllerTest, MenuDuringADownloadOnlyShowsItsProgress)
{
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    site.set(assetPath(), HttpAnswer::stalled());
    startInstall();
    ASSERT_TRUE(QTest::qWaitFor([this] { return site.hits(assetPath()) > 0; }, 5000));
    dialog()->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() == nullptr; }, 2000));
    controller->checkForUpdates(true);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(status(), QStringLiteral("Загрузка обновления…"));
    EXPECT_EQ(site.hits(latest()), 1) << "no second check";
}

TEST_F(UpdateControllerTest, ClosingTheWindowDuringADownloadStartsNoHelper)
{
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    site.set(assetPath(), HttpAnswer::stalled());
    startInstall();
    ASSERT_TRUE(QTest::qWaitFor([this] { return site.hits(assetPath()) > 0; }, 5000));
    delete window;
    window = nullptr;
    QTest::qWait(100);
    EXPECT_TRUE(handOff.archives.isEmpty());
}

TEST_F(UpdateControllerTest, RefusedCloseCancelsTheWaitingHelper)
{
    QTemporaryDir work;
    handOff.workDirectory = work.path();
    closeAccepted = false;
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    startInstall();
    waitIdle();
    EXPECT_EQ(closeRequests, 1);
    QFile cancel(work.filePath(QStringLiteral("cancel")));
    ASSERT_TRUE(cancel.open(QIODevice::ReadOnly));
    EXPECT_EQ(cancel.readAll(), "cancel\n");
    EXPECT_FALSE(controller->isRestarting());
    EXPECT_EQ(status(),
              QStringLiteral("Не удалось установить обновление.\nThe application was not closed; the update was cancelled."));
    EXPECT_EQ(primary()->text(), QStringLiteral("Скачать и установить"));
    EXPECT_TRUE(primary()->isEnabled());
}

TEST_F(UpdateControllerTest, DialogCheckBoxWritesTheSetting)
{
    controller->showUpdateDialog(true);
    dialog()->findChild<QCheckBox*>(QStringLiteral("updateCheckOnStartup"))->click();
    EXPECT_FALSE(settings.value(QStringLiteral("updates/checkOnStartup"), true).toBool());
    controller->setCheckOnStartup(true);
    EXPECT_TRUE(dialog()->findChild<QCheckBox*>(QStringLiteral("updateCheckOnStartup"))->isChecked());
}

} // namespace
