// A create or join the controller refuses for what the user gave (a port in
// use, an address not found, a malformed invitation, a wrong password): the
// dialog stays open, or opens again, holding what was typed, and the reason
// in the user's words is in the dialog, in the warning box where there is
// one, and on stderr. The real controller and transport on this machine.
#include "net/invitation_link.h"
#include "net/session_secret.h"
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "tests/netplay/netplay_controller_fixture.h"
#include "tests/ui/laid_out.h"
#include "tests/ui/stderr_capture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>

#include <functional>

namespace {

using nettest::waitFor;

template <typename T = QWidget>
T* part(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

void clickOk(QWidget* dialog)
{
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// The reason as the user reads it: a visible label with the whole text, as
// tall as its wrapped lines and inside the window.
bool showsText(QWidget* dialog, const QString& text)
{
    QCoreApplication::processEvents();
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisible())
            return laid_out::wrappedTextWhole(*label) && laid_out::insideWindow(*label);
    }
    return false;
}

template <typename T>
QList<T*> openDialogs(QWidget* lobby)
{
    QList<T*> open;
    for (T* dialog : lobby->findChildren<T*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible())
            open << dialog;
    }
    return open;
}

// The port the machine already uses: held for TCP, or for UDP only.
struct BusyPort {
    QTcpServer tcp;
    QUdpSocket udp;
    quint16 port = 0;
};

void takeTcp(BusyPort& busy)
{
    if (busy.tcp.listen(QHostAddress::Any, 0))
        busy.port = busy.tcp.serverPort();
}

// Free for TCP, taken for UDP; other processes' connections take ephemeral
// TCP ports, so a few picks may be needed.
void takeUdpOnly(BusyPort& busy)
{
    for (int attempt = 0; attempt < 20 && busy.port == 0; ++attempt) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, 0) && busy.udp.bind(QHostAddress::Any, probe.serverPort()))
            busy.port = probe.serverPort();
    }
}

class RefusedRequests : public JoinFixture {
protected:
    template <typename T>
    T* newestDialog()
    {
        const QList<T*> open = openDialogs<T>(controller->lobbyWindow());
        T* dialog = open.isEmpty() ? nullptr : open.last();
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
};

TEST_F(RefusedRequests, ACreateRefusedForItsPortStaysOpenWithWhatWasTypedAndTheCause)
{
    const struct {
        const char* what;
        std::function<void(BusyPort&)> take;
    } cases[] = {
        {"the port is held for TCP", takeTcp},
        {"the port is held for UDP only", takeUdpOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.clear();
        BusyPort busy;
        c.take(busy);
        ASSERT_NE(busy.port, 0);
        controller->showCreateDialog();
        const QPointer<NetplayCreateDialog> dialog = newestDialog<NetplayCreateDialog>();
        ASSERT_TRUE(dialog);
        part<QLineEdit>(dialog, "netplayCreatePassword")->setText(QStringLiteral(" pass "));
        part<QToolButton>(dialog, "netplayAdvancedOptions")->setChecked(true);
        part<QLineEdit>(dialog, "netplayAdvertisedAddress")->setText(QStringLiteral("example.org"));
        part<QSpinBox>(dialog, "netplayCreatePort")->setValue(busy.port);

        const QByteArray errors = stderrOf([&] {
            clickOk(dialog);
            QTest::qWait(50);
        });
        const QString cause = QStringLiteral("Порт %1 уже занят другой программой. Выберите другой порт в "
                                             "«Дополнительных параметрах».")
                                  .arg(busy.port);
        EXPECT_FALSE(controller->isActive());
        ASSERT_TRUE(dialog) << "the dialog was closed";
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(part<QLineEdit>(dialog, "netplayCreatePassword")->text(), QStringLiteral(" pass "));
        EXPECT_EQ(part<QLineEdit>(dialog, "netplayAdvertisedAddress")->text(), QStringLiteral("example.org"));
        EXPECT_EQ(part<QSpinBox>(dialog, "netplayCreatePort")->value(), busy.port);
        EXPECT_TRUE(part<QSpinBox>(dialog, "netplayCreatePort")->isVisible()) << "the advanced section is open";
        EXPECT_TRUE(showsText(dialog, cause));
        EXPECT_EQ(warnings, QStringList {QStringLiteral("Онлайн: ") + cause});
        EXPECT_TRUE(errors.contains(cause.toUtf8())) << errors.constData();
        EXPECT_FALSE(controller->lobbyWindow()->isVisible());

        // Another port: the same dialog now creates the session and closes.
        busy.tcp.close();
        busy.udp.close();
        clickOk(dialog);
        EXPECT_TRUE(controller->isActive()) << warnings.join(u'\n').toStdString();
        EXPECT_TRUE(waitFor([&] { return dialog.isNull(); }));
        controller->leaveSession();
    }
}

// Besides the dialog: a warning box, a notice (the window's toast), or the
// end of the session (which the window shows in a box and on stderr).
enum class Told { Box, Notice, SessionEnd };

struct JoinCase {
    const char* what;
    // The invitation the user pastes, given the running test host's.
    std::function<QString(const QString& hostInvite)> invitation;
    QString password;
    QString cause;
    Told told;
};

TEST_F(RefusedRequests, AJoinRefusedForItsInputKeepsOrGivesBackTheDialogWithWhatWasTypedAndTheCause)
{
    startHost(QStringLiteral("right"));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const auto linkTo = [this](const QString& host, quint16 port) {
        return vimo::net::makeInvitationLink(host, port, secret, testHost.hostKey());
    };
    const JoinCase cases[] = {
        {"a malformed invitation", [](const QString&) { return QStringLiteral("vimocorvisio://join?host=x&port=0"); },
         QStringLiteral("pw"),
         QStringLiteral("Приглашение не распознано: вставьте его целиком, как его прислал хост (ссылка "
                        "vimocorvisio://join?…)."),
         Told::Box},
        {"an address not found",
         [&](const QString&) { return linkTo(QStringLiteral("no-such-host.invalid"), testHost.serverPort()); },
         QStringLiteral("pw"),
         QStringLiteral("Адрес «no-such-host.invalid» из приглашения не найден. Проверьте, что приглашение вставлено "
                        "целиком и компьютер подключён к сети."),
         Told::Notice},
        {"nobody listens on the port", [&](const QString&) { return linkTo(QStringLiteral("127.0.0.1"), closedPort); },
         QStringLiteral("pw"),
         QStringLiteral("Хост 127.0.0.1 не принимает подключения на порту %1: сеанс уже закрыт или порт закрыт на его "
                        "маршрутизаторе.")
             .arg(closedPort),
         Told::Notice},
        {"a wrong password", [](const QString& hostInvite) { return hostInvite; }, QStringLiteral("wrong"),
         QStringLiteral("Подключение отклонено: Неверный пароль."), Told::SessionEnd},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.clear();
        notices.clear();
        endings.clear();
        const QString invitation = c.invitation(invite);
        controller->showJoinDialog();
        NetplayJoinDialog* first = newestDialog<NetplayJoinDialog>();
        ASSERT_TRUE(first);
        part<QLineEdit>(first, "netplayJoinInvite")->setText(invitation);
        part<QLineEdit>(first, "netplayJoinPassword")->setText(c.password);

        NetplayJoinDialog* shown = nullptr;
        const QByteArray errors = stderrOf([&] {
            clickOk(first);
            waitFor([&] {
                const QList<NetplayJoinDialog*> open = openDialogs<NetplayJoinDialog>(controller->lobbyWindow());
                shown = open.isEmpty() ? nullptr : open.last();
                return !controller->isActive() && shown && showsText(shown, c.cause);
            }, 10000);
        });
        ASSERT_TRUE(shown) << "no join dialog open";
        EXPECT_FALSE(controller->isActive());
        EXPECT_EQ(openDialogs<NetplayJoinDialog>(controller->lobbyWindow()).size(), 1);
        EXPECT_EQ(part<QLineEdit>(shown, "netplayJoinInvite")->text(), invitation);
        EXPECT_EQ(part<QLineEdit>(shown, "netplayJoinPassword")->text(), c.password);
        EXPECT_TRUE(showsText(shown, c.cause));
        if (c.told == Told::SessionEnd) {
            EXPECT_EQ(endings, QStringList {c.cause});
        } else {
            EXPECT_TRUE(errors.contains(c.cause.toUtf8())) << errors.constData();
            const bool box = c.told == Told::Box;
            EXPECT_EQ(box ? warnings : notices, QStringList {(box ? QStringLiteral("Онлайн: ") : QString()) + c.cause});
        }
        EXPECT_FALSE(access->holdsSessionSecrets());
        shown->close();
        ASSERT_TRUE(waitFor([&] { return openDialogs<NetplayJoinDialog>(controller->lobbyWindow()).isEmpty(); }));
    }
}

} // namespace
