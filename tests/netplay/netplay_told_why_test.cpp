// A participant that is cut off or loses its place is told why at that
// moment: a hosting controller and a guest controller over the real
// transport on 127.0.0.1, the host's waits on a clock the test moves.
#include "tests/netplay/netplay_controller_fixture.h"

#include "tests/media/qt_printers.h"

#include <QSslSocket>

namespace {

// One side: a controller on an idle emulation session, its posts recorded,
// its notices and endings kept as text.
struct Party {
    Party(const QString& nickname, const vimo::net::NetClock* waitClock)
        : settings(dataDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        settings.setValue(QStringLiteral("netplay/nickname"), nickname);
        NetplayControllerSeams seams;
        seams.link = std::make_unique<RecordingNetplayLink>(&emulation);
        seams.waitClock = waitClock;
        seams.reconnectIntervalMs = 1000;
        seams.networkFacts = &facts;
        seams.warning = [this](const QString& title, const QString& text) { warnings << title + ": " + text; };
        controller = std::make_unique<NetplayController>(&emulation, std::move(seams), dataDir.path(), &settings);
        access = std::make_unique<NetplayControllerTestAccess>(*controller);
        QObject::connect(controller.get(), &NetplayController::notice, [this](const QString& text) { notices << text; });
        QObject::connect(controller.get(), &NetplayController::sessionEnded,
                         [this](const QString& text) { endings << text; });
    }

    ~Party()
    {
        controller->leaveSession();
        access.reset();
        controller.reset();
    }

    QString lobbyStatus() const { return controller->lobbyWindow()->state().value(QStringLiteral("status")).toString(); }

    QTemporaryDir dataHolder;
    QDir dataDir {dataHolder.path()};
    EmulationSession emulation {QStringLiteral("/nonexistent/vcstandin_libretro.so"), dataHolder.path()};
    QSettings settings;
    nettest::NoNetworkFacts facts;
    std::unique_ptr<NetplayController> controller;
    std::unique_ptr<NetplayControllerTestAccess> access;
    QStringList warnings;
    QStringList notices;
    QStringList endings;
};

class ToldWhyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emit host.controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
        ASSERT_TRUE(host.controller->isActive()) << host.warnings.join(u'\n').toStdString();
        host.access->stopTicks();
        joinGuest();
    }

    void joinGuest()
    {
        emit guest.controller->lobbyWindow()->joinRequested(host.access->invite(), QString());
        ASSERT_TRUE(nettest::waitFor([&] {
            guestId = guest.access->localPeerId();
            return guestId != 0 && host.access->hasParticipant(guestId);
        })) << guest.warnings.join(u'\n').toStdString();
    }

    void makePlayer()
    {
        emit host.controller->lobbyWindow()->roleRequested(QString::number(guestId), QStringLiteral("player2"));
        ASSERT_EQ(host.access->participant(guestId)->role, 2);
    }

    // The host's end of the guest's link breaks, as a lost network would.
    void breakLink()
    {
        for (QSslSocket* socket : host.access->transport().findChildren<QSslSocket*>())
            socket->abort();
        ASSERT_TRUE(nettest::waitFor([&] { return host.access->isWaitingFor(guestId); }));
    }

    nettest::ManualClock waitClock;
    Party host {QStringLiteral("Host"), &waitClock};
    Party guest {QStringLiteral("Guest"), nullptr};
    quint64 guestId = 0;
};

// The host's budget cuts a guest that never confirms its snapshot: the
// guest's ending, which its message box and stderr show, gives the host's
// reason as the host's lobby does.
TEST_F(ToldWhyTest, AGuestCutByTheBudgetIsToldTheHostsReason)
{
    host.access->sendSnapshot(guestId, QByteArray(16, 's'));
    host.access->tick();
    waitClock.advance(20001);
    host.access->tick();
    const QString reason = QStringLiteral("Участник Guest задерживал игру 20 с подряд и отключён.");
    ASSERT_EQ(host.access->statusText(), reason);
    ASSERT_TRUE(nettest::waitFor([&] { return !guest.endings.isEmpty(); }, 5000));
    EXPECT_EQ(guest.endings, QStringList {QStringLiteral("Хост отключил вас от сеанса: ") + reason});
    EXPECT_FALSE(guest.controller->isActive());
}

// A guest whose game's link ended leaves the roster but not the session:
// its lobby, a notice and stderr say why.
TEST_F(ToldWhyTest, AGuestOutOfTheRosterSeesWhyInItsLobbyAndOnStderr)
{
    host.access->markMatched(guestId);
    host.access->tick();
    const QString told
        = QStringLiteral("Связь вашей игры с хостом прервалась: вы выведены из игры и вернётесь в неё в свою очередь.");
    testing::internal::CaptureStderr();
    host.access->qualityReport(QJsonObject {{QStringLiteral("active"), true},
                                            {QStringLiteral("timedOut"), QJsonArray {QString::number(guestId)}}});
    const bool shown = nettest::waitFor([&] { return guest.notices.contains(told); }, 5000);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(shown) << guest.notices.join(u'\n').toStdString();
    EXPECT_EQ(guest.access->statusText(), told);
    EXPECT_EQ(guest.lobbyStatus(), told);
    EXPECT_EQ(err.count(told + u'\n'), 1) << err.toStdString();
    EXPECT_TRUE(guest.controller->isActive()) << "still in the session";
    EXPECT_TRUE(host.access->hasParticipant(guestId));
}

// A spectator takes its snapshot of the hand-off another's leave started
// and never confirms it: once the game stood still a whole stretch the
// roster goes on without it before its own stretch cuts it, and its lobby,
// a notice and stderr say why; it stays in the session and waits for its
// turn.
TEST_F(ToldWhyTest, AGuestTheRosterWentOnWithoutForHoldingTheGameSeesWhy)
{
    Party leaver {QStringLiteral("Leaver"), nullptr};
    emit leaver.controller->lobbyWindow()->joinRequested(host.access->invite(), QString());
    quint64 leaverId = 0;
    ASSERT_TRUE(nettest::waitFor([&] {
        leaverId = leaver.access->localPeerId();
        return leaverId != 0 && host.access->hasParticipant(leaverId);
    })) << leaver.warnings.join(u'\n').toStdString();
    host.access->markMatched(guestId);
    host.access->markMatched(leaverId);
    host.access->tick();
    // That epoch's snapshot goes to nobody; its hand-off settles.
    host.access->snapshotTaken();
    for (int k = 0; k < 4; ++k) {
        waitClock.advance(1000);
        host.access->tick();
    }
    ASSERT_FALSE(host.access->handOffRunning());

    leaver.controller->leaveSession();
    ASSERT_TRUE(nettest::waitFor([&] { return !host.access->hasParticipant(leaverId); }, 5000));
    ASSERT_TRUE(host.access->handOffRunning());
    const QJsonArray roster {QJsonObject {{QStringLiteral("id"), QStringLiteral("0")}, {QStringLiteral("role"), 1}},
                             QJsonObject {{QStringLiteral("id"), QString::number(guestId)}, {QStringLiteral("role"), 0}}};
    host.access->snapshotReady(snapshotOf(3, roster));
    ASSERT_TRUE(host.access->snapshotInFlightTo(guestId));
    testing::internal::CaptureStderr();
    qint64 held = 0;
    while (host.access->inRoster(guestId) && held < 25000) {
        waitClock.advance(1000);
        held += 1000;
        host.access->tick();
        QCoreApplication::processEvents();
    }
    const QString told
        = QStringLiteral("Игра слишком долго стояла в ожидании вас: вы выведены из игры и вернётесь в неё в свою очередь.");
    const bool shown = nettest::waitFor([&] { return guest.notices.contains(told); }, 5000);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_GE(held, 20000);
    EXPECT_LE(held, 21000);
    ASSERT_TRUE(shown) << guest.notices.join(u'\n').toStdString();
    EXPECT_EQ(guest.access->statusText(), told);
    EXPECT_EQ(guest.lobbyStatus(), told);
    EXPECT_EQ(err.count(told + u'\n'), 1) << err.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("отключён")), 0) << err.toStdString();
    EXPECT_TRUE(guest.controller->isActive()) << "still in the session";
    ASSERT_TRUE(host.access->hasParticipant(guestId));
    EXPECT_EQ(host.access->participant(guestId)->readiness, QStringLiteral("waiting-turn"));
}

// A player whose link broke is given up after the reconnect wait or when
// the host stops waiting: the host's lobby and stderr say so for the wait,
// and the player, back as a spectator, is told in its lobby, a notice and
// on stderr.
TEST_F(ToldWhyTest, APlayerGivenUpIsToldWhenItComesBackAndTheHostSaysSo)
{
    const struct {
        const char* name;
        bool waitRunsOut;
        QString hostSays;
        QString told;
    } cases[] = {
        {"the reconnect wait ran out", true,
         QStringLiteral("Участник Guest не вернулся за 15 с: его место игрока отдано, вернувшись, он станет зрителем."),
         QStringLiteral("Вы не вернулись вовремя, и хост отдал ваше место игрока: теперь вы зритель.")},
        {"the host stopped waiting", false, QString(),
         QStringLiteral("Хост перестал ждать вашего возвращения и отдал ваше место игрока: теперь вы зритель.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePlayer();
        breakLink();
        testing::internal::CaptureStderr();
        if (c.waitRunsOut) {
            waitClock.advance(15001);
            host.access->tick();
        } else {
            emit host.controller->lobbyWindow()->stopWaitingRequested();
        }
        ASSERT_FALSE(host.access->hasParticipant(guestId));
        if (c.waitRunsOut) {
            EXPECT_EQ(host.access->statusText(), c.hostSays);
            EXPECT_EQ(host.lobbyStatus(), c.hostSays);
        }
        const bool told = nettest::waitFor([&] { return guest.notices.contains(c.told); }, 10000);
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        ASSERT_TRUE(told) << guest.notices.join(u'\n').toStdString();
        if (c.waitRunsOut) {
            EXPECT_EQ(err.count(c.hostSays + u'\n'), 1) << err.toStdString();
        }
        EXPECT_EQ(err.count(c.told + u'\n'), 1) << err.toStdString();
        EXPECT_EQ(guest.access->statusText(), c.told);
        EXPECT_EQ(guest.lobbyStatus(), c.told);
        ASSERT_TRUE(host.access->hasParticipant(guestId));
        EXPECT_EQ(host.access->participant(guestId)->role, 0) << "back as a spectator";
        guest.notices.clear();
    }
}

// A plain kick names no reason; the reason of a kick is shown as plain
// text without control or format characters and bounded to 256 units.
TEST_F(JoinFixture, AKicksReasonReachesTheEndingAsBoundedPlainText)
{
    const QString marks = QStringLiteral("<b>Хватит</b>\n\u202Eтак\u0007 ");
    const struct {
        const char* name;
        QString reason;
        // The reason the host's link ends with, which the kick carries.
        QString sent;
        QString shown;
    } cases[] = {
        {"no reason", QString(), QStringLiteral("Kicked by host"), QStringLiteral("Хост отключил вас от сеанса.")},
        {"the plain kick's", QStringLiteral("Kicked by host"), QStringLiteral("Kicked by host"),
         QStringLiteral("Хост отключил вас от сеанса.")},
        {"marks and controls", marks, marks, QStringLiteral("Хост отключил вас от сеанса: <b>Хватит</b>так")},
        {"too long", QString(300, u'я'), QString(256, u'я'),
         QStringLiteral("Хост отключил вас от сеанса: ") + QString(256, u'я')},
    };
    startHost();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        endings.clear();
        join(invite);
        hostLog.lines.clear();
        ASSERT_TRUE(testHost.kickPeer(guestId, false, false, c.reason));
        ASSERT_TRUE(nettest::waitFor([&] { return !endings.isEmpty(); }, 5000));
        EXPECT_EQ(endings, QStringList {c.shown});
        EXPECT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft %1 %2").arg(guestId).arg(c.sent), 5000)) << hostLog.text();
        const QString left = QStringLiteral("peerLeft %1 ").arg(guestId);
        ASSERT_TRUE(nettest::waitFor(
            [&] {
                return std::any_of(hostLog.lines.begin(), hostLog.lines.end(),
                                   [&](const QString& line) { return line.startsWith(left); });
            },
            5000));
    }
}

// A refusal's reason is shown the same way: as plain text without control
// or format characters.
TEST_F(JoinFixture, ARefusalsReasonReachesTheEndingAsPlainText)
{
    startHost();
    testHost.setAdmissionCheck([](const QString&) { return QStringLiteral("<b>Нет</b>\u202E мест\n"); });
    emit controller->lobbyWindow()->joinRequested(invite, QString());
    ASSERT_TRUE(nettest::waitFor([&] { return !endings.isEmpty(); }, 5000));
    EXPECT_EQ(endings, QStringList {QStringLiteral("Подключение отклонено: <b>Нет</b> мест")});
}

// The host's text of a lost place is outside input: shown without control
// or format characters and bounded to 1024 units; one with nothing left is
// not shown.
TEST_F(JoinFixture, AHostsPlaceLostTextIsShownPlainAndBounded)
{
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"marks and controls", QStringLiteral("<i>Вне</i>\r\n\u2066игры\u0000"), QStringLiteral("<i>Вне</i>игры")},
        {"too long", QString(2000, u'ж'), QString(1024, u'ж')},
        {"nothing left", QStringLiteral("\u0007\u200E "), QString()},
    };
    startHost();
    join(invite);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        const QString before = access->statusText();
        testing::internal::CaptureStderr();
        const QJsonObject op {{QStringLiteral("op"), QStringLiteral("place-lost")}, {QStringLiteral("text"), c.text}};
        ASSERT_TRUE(testHost.sendTo(guestId, vimo::net::MessageKind::SessionOp,
                                    QJsonDocument(op).toJson(QJsonDocument::Compact)));
        // A notice the test host sends after it marks that the op arrived.
        testHost.sendTo(guestId, vimo::net::MessageKind::SessionOp,
                        SessionOps::textOp(QStringLiteral("notice"), QStringLiteral("mark")));
        const bool arrived = nettest::waitFor([&] { return notices.contains(QStringLiteral("mark")); }, 5000);
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        ASSERT_TRUE(arrived);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(notices, QStringList {QStringLiteral("mark")});
            EXPECT_EQ(access->statusText(), before);
            continue;
        }
        EXPECT_EQ(notices, (QStringList {c.shown, QStringLiteral("mark")}));
        EXPECT_EQ(access->statusText(), c.shown);
        EXPECT_EQ(lobbyState().value(QStringLiteral("status")).toString(), c.shown);
        EXPECT_EQ(err.count(c.shown + u'\n'), 1);
    }
}

} // namespace
